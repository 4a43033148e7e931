"""A first look at varnel_link: the library's version and what it is for."""

import varnel_link

print(f"varnel_link {varnel_link.__version__}")
print(varnel_link.__doc__)
