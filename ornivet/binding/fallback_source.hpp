#pragma once

namespace ornivet::binding {

// The Python source of every file under fallback/, joined at build time.
extern const char* const fallback_source;

}  // namespace ornivet::binding
