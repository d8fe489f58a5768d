#pragma once

namespace sorvel::mirror::ModelMirrorPlatform {

// The manifest's platform key of this build.
inline constexpr const char* current = "linux-x64";

} // namespace sorvel::mirror::ModelMirrorPlatform
