// A module that brings its host down while it is being loaded.
#include <cstdlib>

namespace {
const int tumba = [] {
    std::abort();
    return 0;
}();
} // namespace
