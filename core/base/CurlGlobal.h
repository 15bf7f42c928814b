// libcurl's process-wide set-up, done once before the first transfer handle.
#pragma once

namespace VuVereZaz {

void EnsureCurlInitialised();

}  // namespace VuVereZaz
