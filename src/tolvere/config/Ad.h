#pragma once

namespace tolvere {

// An empty public record; nothing in the framework uses it.
struct Ad {};

}  // namespace tolvere
