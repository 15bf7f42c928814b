// Runs a callable when the scope ends, however it ends.
#pragma once

namespace tw {

template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

}  // namespace tw
