#include <gtest/gtest.h>

#include "foundation/QueldeStack.h"

namespace {

// A history entry that counts how many entries are alive.
struct Entry : TStack {
  explicit Entry(int v) : Value(v) { ++Alive; }
  ~Entry() override { --Alive; }
  int Value;
  static inline int Alive = 0;
};

std::unique_ptr<TStack> E(int v) { return std::make_unique<Entry>(v); }
int ValueOf(TStack* s) { return s ? static_cast<Entry*>(s)->Value : -1; }

} // namespace

TEST(Stack, UndoRedoAndDroppedRedoTail) {
  {
    TStack root;
    EXPECT_EQ(root.GetTop(), &root);
    EXPECT_EQ(root.Undo(), nullptr);
    root.PushNew(E(1));
    root.PushNew(E(2));
    root.PushNew(E(3));
    EXPECT_EQ(ValueOf(root.GetTop()), 3);
    EXPECT_EQ(ValueOf(root.Undo()), 3);
    EXPECT_EQ(ValueOf(root.Undo()), 2);
    EXPECT_EQ(ValueOf(root.GetTop()), 1);
    EXPECT_EQ(ValueOf(root.Redo()), 2);
    EXPECT_EQ(ValueOf(root.Undo()), 2);
    root.PushNew(E(4));  // frees 2 and 3
    EXPECT_EQ(Entry::Alive, 2);
    EXPECT_EQ(ValueOf(root.GetTop()), 4);
    EXPECT_EQ(root.Redo(), nullptr);
    EXPECT_EQ(ValueOf(root.Next()), 1);
    EXPECT_EQ(ValueOf(root.Last()), 4);
    EXPECT_EQ(root.Last()->First(), &root);
    EXPECT_EQ(ValueOf(root.Undo()), 4);
    EXPECT_EQ(ValueOf(root.Undo()), 1);
    EXPECT_EQ(root.Undo(), nullptr);  // at the root's own Top
    root.Clear();
    EXPECT_EQ(Entry::Alive, 0);
    EXPECT_EQ(root.GetTop(), &root);
  }
  EXPECT_EQ(Entry::Alive, 0);
}

TEST(Stack, OnlyTheRootActs) {
  TStack root;
  root.PushNew(E(1));
  TStack* node = root.Next();
  node->PushNew(E(2));  // not the root: nothing happens, the node is freed
  EXPECT_EQ(Entry::Alive, 1);
  EXPECT_EQ(node->Undo(), nullptr);
  EXPECT_EQ(node->Redo(), nullptr);
  EXPECT_EQ(node->GetTop(), node);  // read through the root
  root.Clear();
}

TEST(Stack, ChainPrimitivesKeepTopValid) {
  TStack root;
  root.Push(E(1));
  root.Push(E(3));
  root.Next()->InsertAfter(E(2));
  EXPECT_EQ(ValueOf(root.Next()->Next()), 2);
  EXPECT_EQ(ValueOf(root.Last()), 3);
  EXPECT_EQ(root.Unlink(), nullptr);  // the root is never unlinked

  // Unlinking the top moves it back.
  std::unique_ptr<TStack> three = root.Last()->Unlink();
  EXPECT_EQ(ValueOf(three.get()), 3);
  EXPECT_EQ(ValueOf(root.GetTop()), 2);
  EXPECT_TRUE(three->IsRoot());
  three.reset();

  // Freeing a node directly takes it out of the chain.
  delete root.Next()->Next();
  EXPECT_EQ(ValueOf(root.Last()), 1);
  EXPECT_EQ(ValueOf(root.GetTop()), 1);

  root.Push(E(5));
  root.Next()->FreeAfter();
  EXPECT_EQ(ValueOf(root.GetTop()), 1);
  EXPECT_EQ(Entry::Alive, 1);
  // Freeing the root frees the rest of its chain too.
}

TEST(Stack, RootDestructorFreesItsChain) {
  {
    TStack root;
    root.PushNew(E(1));
    root.PushNew(E(2));
  }
  EXPECT_EQ(Entry::Alive, 0);
}
