#pragma once
// The material properties through which masks and masked graphics set the stencil state of their shaders,
// and the values those properties take (the platform's stencil encoding).

namespace widgets::effects::stencil {

inline constexpr const char* kRef = "_Stencil";
inline constexpr const char* kComp = "_StencilComp";
inline constexpr const char* kPassOp = "_StencilOp";
inline constexpr const char* kFailOp = "_StencilOpFail";
inline constexpr const char* kReadMask = "_StencilReadMask";
inline constexpr const char* kWriteMask = "_StencilWriteMask";
inline constexpr const char* kColorMask = "_ColorMask";
inline constexpr const char* kUseAlphaClip = "_UseUIAlphaClip";

// Comparison functions.
inline constexpr float kNever = 1;
inline constexpr float kEqual = 3;
inline constexpr float kAlways = 8;
// Operations.
inline constexpr float kKeep = 0;
inline constexpr float kZero = 1;
inline constexpr float kReplace = 2;

// The shaders of the stencil family.
inline constexpr const char* kMaskBottomShader = "UI/stencil_mask_bottom";
inline constexpr const char* kMaskBottomClipShader = "UI/stencil_mask_bottom_clip";
inline constexpr const char* kMaskPieceShader = "UI/stencil_mask_etc1";

}  // namespace widgets::effects::stencil
