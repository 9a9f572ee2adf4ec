#pragma once
// The scene the viewport and paint box benchmarks share: 100 x 50 plain
// items of 400 x 300 units, 130 apart, on an opaque root of 53,000 x
// 30,000, so that the whole scene fills a 1920 x 1080 screen at zoom 0.036.

#include <functional>

#include "items/Quelda.h"

namespace SceneBench {

constexpr int kItems = 5000;
constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr double kWholeSceneZoom = 0.036;

// Dress gives each item, with its number, what a benchmark needs of it.
inline TQueldaPtr GridScene(const std::function<void(TQuelda* Item, int I)>& Dress) {
  auto root = TQuelda::New();
  root->SetSize(53000, 30000);
  root->SetColor(0xF4F4F4);
  root->SetOpacity(1.0f);
  for (int i = 0; i < kItems; ++i) {
    TQuelda* q = root->NewChild<TQuelda>("");
    q->SetPosF(130 + (i % 100) * 530, 130 + (i / 100) * 430);
    q->SetSize(400, 300);
    if (Dress) Dress(q, i);
  }
  return root;
}

} // namespace SceneBench
