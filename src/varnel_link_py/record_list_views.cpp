/*
 * Keeps the registry that maps a live record list's address to the anchor its views share, so
 * reading a list twice reuses one anchor and retiring it finds that anchor.
 */
#include "record_list_views.h"

#include <unordered_map>

namespace varnel_py {

namespace {

// Never destroyed: anchors may die during interpreter shutdown, after static destructors would have run.
std::unordered_map<const void*, std::weak_ptr<ListAnchor>>& registry() {
    static auto* anchors = new std::unordered_map<const void*, std::weak_ptr<ListAnchor>>();
    return *anchors;
}

} // namespace

ListAnchor::~ListAnchor() {
    if (list != nullptr) {
        auto it = registry().find(list);
        // Erases only an expired entry: a new anchor may since have been registered at the same
        // vector address, and that live entry must stay.
        if (it != registry().end() && it->second.expired())
            registry().erase(it);
    }
}

std::shared_ptr<ListAnchor> findAnchor(const void* list) {
    auto it = registry().find(list);
    return it != registry().end() ? it->second.lock() : nullptr;
}

void registerAnchor(const void* list, const std::shared_ptr<ListAnchor>& anchor) {
    registry()[list] = anchor;
}

std::shared_ptr<ListAnchor> takeAnchor(const void* list) {
    auto it = registry().find(list);
    if (it == registry().end())
        return nullptr;
    std::shared_ptr<ListAnchor> anchor = it->second.lock();
    registry().erase(it);
    return anchor;
}

} // namespace varnel_py
