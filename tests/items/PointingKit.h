#pragma once
// Shared by the pointing tests: a log that items and operations write into,
// operations and items that record every call, and plain pointer events
// sent through a screen the way a paint box sends them.

#include <cstdint>
#include <string>
#include <vector>

#include "items/Quelda.h"

// What happened, in order; Take() gives it as one line and starts again.
struct TEventLog {
  std::vector<std::string> Lines;
  void Add(std::string S) { Lines.push_back(std::move(S)); }
  std::string Take() {
    std::string out;
    for (const std::string& s : Lines) out += (out.empty() ? "" : " ") + s;
    Lines.clear();
    return out;
  }
};

inline std::string NameOf(const TQuelda* Item) {
  if (!Item) return "nil";
  return Item->Name.empty() ? std::string("?") : Item->Name;
}

inline std::string PointText(TPoint P) { return "(" + std::to_string(P.X) + "," + std::to_string(P.Y) + ")"; }

// Logs "<Tag>:<target>.begin(x,y)", ".drag", ".end", ".enter", ".leave".
class TLogOp : public TPointingOp {
public:
  TLogOp(TEventLog& ALog, std::string ATag) : Log(ALog), Tag(std::move(ATag)) {}
  void BeginOp(TPoint Pt, TPointF) override { Log.Add(Tag + ":" + NameOf(Target) + ".begin" + PointText(Pt)); }
  void DragOp(TPoint Pt, TPointF) override { Log.Add(Tag + ":" + NameOf(Target) + ".drag" + PointText(Pt)); }
  void EndOp(TPoint Pt, TPointF) override { Log.Add(Tag + ":" + NameOf(Target) + ".end" + PointText(Pt)); }
  void EnterOp() override { Log.Add(Tag + ":" + NameOf(Target) + ".enter"); }
  void LeaveOp() override { Log.Add(Tag + ":" + NameOf(Target) + ".leave"); }
  TEventLog& Log;
  std::string Tag;
};

// Logs "enter:<name>" and "leave:<name>".
class TLogItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  void MouseEnter() override {
    if (Log) Log->Add("enter:" + NameOf(this));
  }
  void MouseLeave() override {
    if (Log) Log->Add("leave:" + NameOf(this));
  }
  TEventLog* Log = nullptr;
};

// One pointer event as a producer fills it.
struct TEv {
  uint8_t Kind = 1;
  int32_t X = 0;
  int32_t Y = 0;
  bool Primary = false;
  bool Secondary = false;
};
inline TEv Press(int32_t X, int32_t Y) { return TEv{0, X, Y, true, false}; }
inline TEv Move(int32_t X, int32_t Y) { return TEv{1, X, Y, false, false}; }
inline TEv Drag(int32_t X, int32_t Y) { return TEv{1, X, Y, true, false}; }
inline TEv Release(int32_t X, int32_t Y) { return TEv{2, X, Y, false, false}; }
inline TEv RPress(int32_t X, int32_t Y) { return TEv{3, X, Y, false, true}; }
inline TEv RDrag(int32_t X, int32_t Y) { return TEv{1, X, Y, false, true}; }
inline TEv RRelease(int32_t X, int32_t Y) { return TEv{4, X, Y, false, false}; }

// Fills Msg in screen pixels from E and dispatches it on Screen (Msg's
// screen stays as the caller set it).
inline void Send(TOnScreen& Screen, TPointingMsg& Msg, const TEv& E) {
  Msg.SetPoint(E.X, E.Y, E.Secondary, E.Primary);
  Msg.Kind = E.Kind;
  Msg.Pressure = 1.0f;
  Screen.DispatchPointing(&Msg);
}
