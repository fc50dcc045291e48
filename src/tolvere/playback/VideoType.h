#pragma once

namespace tolvere {

// The kind of stream, decided once from the first media playlist.
enum class VideoType { live, vod };

}  // namespace tolvere
