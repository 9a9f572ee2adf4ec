#pragma once
// TarrangeDlg ("整列レイアウトの設定"): the guide box and spacing of the
// arranged layout. Its two edits give the box's width in per cent of its
// height and the room between pictures in per cent; OK turns them, with the
// canvas's box height, into the box and cell sizes of the layout. Shown
// through the Dialogs host (platform/Dialogs.h), so tests answer it.
//
// The sizes are computed in 64 bits, and every size must lie between 1 and
// LargestSize: a layout whose cells would overflow, vanish or turn negative
// is refused like a ratio out of range, with "設定エラー".

#include <cstdint>
#include <string>

namespace arrange {

inline constexpr char kFormName[] = "TarrangeDlg";
inline constexpr int64_t LargestSize = 1000000;

struct TControls {
  std::string Edit1 = "100";  // "ガイドボックスの縦／横比率(%)"
  std::string Edit2 = "10";   // "画像間のスペース／横比率(%)"
};

struct TArrangement {
  int32_t BoxWidth = 0;
  int32_t BoxHeight = 0;
  int32_t CellWidth = 0;
  int32_t CellHeight = 0;
};

// r := Edit1 as a whole number (10 when not one), s := Edit2 (-90 when not
// one); with r >= 11 and s > -90: BoxWidth := BoxHeight * r div 100,
// spacing := BoxHeight * s div 100, CellWidth := BoxHeight + spacing,
// CellHeight := spacing + BoxWidth. False (Out untouched) when refused.
bool Accept(const TControls& Dlg, int32_t BoxHeight, TArrangement& Out);

// Shows Dlg; true for OK, with Dlg holding what the user typed.
bool Show(TControls& Dlg);

} // namespace arrange
