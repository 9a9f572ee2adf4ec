#pragma once
// Interface icons of the scene painter's unit: TQldUI ("TQldUI"), a picture
// of the folder (a cached picture, TQldViPack) drawn as a tinted template and
// used as a button of the scene. Its picture goes through TintFilter: the
// ARGB template recoloured with Color and, as the second colour, LineColor
// while down or FaceColor while up. The folder canvas makes one from a
// picture whose description says class QldUI (TFolderView2::MakeUiIcon).
//
// Colours (red, green, blue): made (0, 160, 100) with face (60, 60, 60) and
// line (100, 240, 100); every script read ends with face (60, 60, 60) and
// line (60, 180, 230); a "defaultcolor" of the description's "queldaUI"
// section sets Color after the "quelde" section's own.

#include <string_view>

#include "items/QldVirtualImgPack.h"

class TQldUI : public TQldViPack {
public:
  using TQldViPack::TQldViPack;
  static constexpr std::string_view StaticKind() { return "TQldUI"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The tint filter, the colours as made, ink density 1, up, and a pointing
  // handler that does nothing, so the icon takes pointer messages.
  void Create() override;
  // The virtual image's, then the line and face colours of a read icon.
  void Loaded() override;
  // The inherited description ("quelde"), then the "defaultcolor" of
  // "queldaUI" when given (decimal or "$" hexadecimal; 0 when it is no
  // number).
  void ApplyDescription() override;
};
