#pragma once
// Item kinds shared by the item tests and the item fuzz targets: a mat, and a
// cel (a kind of mat) that counts its live instances and, like a link, finds
// a partner by Id once the whole tree has been read.

#include <string>

#include "foundation/Low.h"
#include "items/Quelda.h"

// In a namespace of their own: the items library has real classes of these
// names, and two classes of one name in one program would share one vtable.
namespace TestKinds {

class TQldMat : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldMat"; }
  std::string_view ClassKind() const override { return StaticKind(); }
};

// Counts live cels; on TreeLoaded it looks up its partner by Id the way
// link items find their ends.
class TQldCel : public TQldMat {
public:
  using TQldMat::TQldMat;
  static constexpr std::string_view StaticKind() { return "QldCel"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override {
    TQldMat::Create();
    ++Alive;
  }
  ~TQldCel() override { --Alive; }
  void ParseStatement(std::string& S) override {
    TQldMat::ParseStatement(S);
    if (S.empty()) return;
    std::string a[1];
    if (QueldeLow::ParseCall("partner", 1, S, a)) {
      PartnerId = Quelda::QuotedValue("partner", a[0]);
      S.clear();
    }
  }
  std::string GetScript() override {
    std::string s = TQldMat::GetScript();
    if (!PartnerId.empty()) s += QueldeLow::FormatCall("partner", {Quelda::QuotedArg("partner", PartnerId)}, 3);
    return s;
  }
  void TreeLoaded(TQuelda* Root) override {
    ++TreeLoadedCalls;
    if (!PartnerId.empty()) Partner = Root->FindById(PartnerId);
  }
  std::string PartnerId;
  TQuelda* Partner = nullptr;
  int TreeLoadedCalls = 0;
  static inline int Alive = 0;
};

// A registry of TQuelda and the two kinds above, as start-up makes it.
inline void RegisterTestKinds() {
  TQuelda::ResetRegistry();
  TQuelda::RegisterClass<TQldMat>();
  TQuelda::RegisterClass<TQldCel>();
}

} // namespace TestKinds

using TestKinds::RegisterTestKinds;
using TestKinds::TQldCel;
using TestKinds::TQldMat;
