#pragma once
// The leak check of the sanitizer builds, looking away for one scope. Qt
// fills its font caches from fontconfig on first use, and fontconfig keeps a
// few bytes of what it makes out of the check's sight; code that makes such
// caches for the life of the process (an application object, a dialog that
// lays out its captions) does so inside a TLookAway, so the check does not
// lay those bytes at its door. Nothing else may hide behind it. In builds
// without the check it does nothing.

namespace LeakCheck {

class TLookAway {
public:
  TLookAway();
  ~TLookAway();
  TLookAway(const TLookAway&) = delete;
  TLookAway& operator=(const TLookAway&) = delete;
};

} // namespace LeakCheck
