#pragma once
// Element views of record lists that live inside another Python object (hardware information, hardware
// settings, job parameters). Reading such a list gives a new Python list whose elements point into the
// stored vector, so that `info.paths[0].relevance = 0.5` changes the stored path. Each view shares one
// anchor per list; the anchor keeps the owner alive. Before the vector loses its storage (assignment,
// appending, rebuilding, a whole-record assignment), retireViews() hands the old storage to the anchors:
// earlier views then keep the old elements alive, detached from the list, and never point at freed memory.
// The element classes are smart-holder classes, so a view can hold an aliasing shared pointer.
//
// Everything here runs with the interpreter lock held, which also guards the registry.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace [[gnu::visibility("hidden")]] varnel_py {

struct ListAnchor {
    py::object owner;
    std::shared_ptr<void> retired; // the list's former storage, once the list has been replaced
    const void* list = nullptr;    // the live list this anchor is registered for, or none once retired
    ListAnchor() = default;
    ListAnchor(const ListAnchor&) = delete;
    ListAnchor& operator=(const ListAnchor&) = delete;
    ~ListAnchor();
};

// The live anchor of a list, or an empty pointer.
std::shared_ptr<ListAnchor> findAnchor(const void* list);
void registerAnchor(const void* list, const std::shared_ptr<ListAnchor>& anchor);
// Removes the list's entry and returns its live anchor, if any.
std::shared_ptr<ListAnchor> takeAnchor(const void* list);

// Detaches the views read from `list` before its storage changes. With `keepContents` the list holds
// equal copies afterwards (for operations that then change it in place); without, it is left empty
// (for a replacement that follows).
template <class T> void retireViews(std::vector<T>& list, bool keepContents) {
    std::shared_ptr<ListAnchor> anchor = takeAnchor(&list);
    if (!anchor)
        return;
    auto old = std::make_shared<std::vector<T>>(std::move(list));
    list.clear();
    if (keepContents)
        list = *old;
    anchor->list = nullptr;
    anchor->retired = std::move(old);
}

// A new Python list of views of the elements of `list`, which lives inside the native object of `owner`.
template <class T> py::list readViews(py::handle owner, std::vector<T>& list) {
    std::shared_ptr<ListAnchor> anchor = findAnchor(&list);
    if (!anchor) {
        anchor = std::make_shared<ListAnchor>();
        anchor->owner = py::reinterpret_borrow<py::object>(owner);
        anchor->list = &list;
        registerAnchor(&list, anchor);
    }
    py::list result;
    for (T& element : list)
        result.append(py::cast(std::shared_ptr<T>(anchor, &element)));
    return result;
}

// Replaces the list with `values`, detaching earlier views first.
template <class T> void assignList(std::vector<T>& list, std::vector<T> values) {
    retireViews(list, false);
    list = std::move(values);
}

// A read-write list property over a member of the class's native record: views out, copies in.
template <class Class, class Record, class T>
void defineListProperty(Class& cls, const char* name, std::vector<T> Record::*member, const char* doc) {
    cls.def_property(
        name, [member](py::object self) { return readViews(self, self.cast<Record&>().*member); },
        [member](Record& self, std::vector<T> values) { assignList(self.*member, std::move(values)); }, doc);
}

} // namespace gnu::visibility("hidden")]]varnel_py
