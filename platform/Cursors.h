#pragma once
// The application's mouse cursor: one current cursor for the whole program,
// set and read by number, as the pointing operations save it at a press and
// put it back at the release. 0 is the default; negative numbers are the
// standard shapes below; positive numbers are cursors that the program
// registers from picture resources (the zoom and hand cursors of the
// pointing operations).
//
// The Qt host keeps at most one override cursor on the application: setting
// a cursor puts it up or changes it, setting the default takes it down. It
// never stacks, so a set without its restore leaves nothing behind. Without
// a GUI application it only remembers the number.
//
// Tests, and code that must not touch the application, install a host of
// their own (SetHost). Main thread only, as the application cursor itself.

#include <cstdint>
#include <string_view>

namespace Cursors {

using TCursor = int16_t;

constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// The cursors of the zoom and the slide operations.
constexpr TCursor crZooming = 20;
constexpr TCursor crHand2 = 21;

class THost {
public:
  virtual ~THost() = default;
  virtual TCursor Current() const = 0;
  virtual void Set(TCursor Cursor) = 0;
  // Cursor Id shows the picture resource Name (platform/Resources.h) with
  // its hot spot at (HotX, HotY); false when there is no such resource or it
  // does not decode. A number registered again takes the new picture.
  virtual bool Register(TCursor Id, std::string_view ResourceName, int32_t HotX, int32_t HotY) = 0;
};

// The installed host, else the Qt host.
THost& Host();
// Installs Host (not owned); nullptr puts the Qt host back.
void SetHost(THost* Host);

inline TCursor Current() { return Host().Current(); }
inline void Set(TCursor Cursor) { Host().Set(Cursor); }
inline bool Register(TCursor Id, std::string_view ResourceName, int32_t HotX, int32_t HotY) {
  return Host().Register(Id, ResourceName, HotX, HotY);
}

// The hourglass while it lives; then the cursor that was up before.
class THourGlass {
public:
  THourGlass() : FSaved(Current()) { Set(crHourGlass); }
  ~THourGlass() { Set(FSaved); }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;

private:
  TCursor FSaved;
};

} // namespace Cursors
