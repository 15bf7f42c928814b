// A sink for warnings of the archive library. The library cannot reach the
// application's main log, so the layer above connects one at start-up; with
// none connected warnings are dropped.
#pragma once

#include <functional>
#include <string_view>

namespace VuVereZaz {

using CoreLogSink = std::function<void(std::string_view message)>;

// Replaces the sink (an empty function disconnects it); returns the previous one.
CoreLogSink SetCoreLogSink(CoreLogSink sink);
void LogCoreWarning(std::string_view message);

}  // namespace VuVereZaz
