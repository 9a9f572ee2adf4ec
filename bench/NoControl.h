#pragma once
// A control without windows, for the benchmarks that drive a folder canvas:
// the canvas's box has none, so nothing is painted.

#include <functional>
#include <memory>

#include "platform/PaintBoxHost.h"

class TNoControl final : public IControlHost {
public:
  std::unique_ptr<IPaintBoxHost> NewPaintBox() override { return nullptr; }
  void SetOnResized(std::function<void()>) override {}
};
