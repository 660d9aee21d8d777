/*
 * Runs the open and save dialogs against a handler that stands in for the user and checks what
 * Execute makes of the answer: its result, the file name kept or completed, and the request passed
 * on. The handler is one setting shared by all dialogs, so the fixture takes it out before a test
 * and puts it back afterwards. Answer installs a handler with a fixed reply that also records each
 * request in `requests`, which a test can inspect after Execute.
 */
#include <gtest/gtest.h>

#include "vcl/Dialogs.h"

namespace {

// Installs a handler for one test and reinstates the previous one.
class DialogTest : public ::testing::Test {
 protected:
  // Clearing the handler gives each test the same start, with none installed, whatever was set
  // before.
  DialogTest() : previous_(SetDialogHandler(nullptr)) {}
  ~DialogTest() override { SetDialogHandler(std::move(previous_)); }
  void Answer(std::optional<AnsiString> answer) {
    // The handler keeps a pointer to the fixture. The destructor body replaces it before
    // `requests` is destroyed, so later dialogs do not reach a dead fixture.
    SetDialogHandler([this, answer](const TDialogRequest& r) {
      requests.push_back(r);
      return answer;
    });
  }
  std::vector<TDialogRequest> requests;

 private:
  TDialogHandler previous_;
};

TEST_F(DialogTest, WithoutAHandlerEveryDialogIsCancelled) {
  TOpenDialog dialog(nullptr);
  dialog.SetFileName("before.lng");
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.GetFileName(), "before.lng");
}

TEST_F(DialogTest, TheHandlerIsAskedWithTheDialogsKindFilterExtensionAndName) {
  Answer(std::nullopt);
  TOpenDialog open(nullptr);
  TSaveDialog save(nullptr);
  // The cast gives both list elements one type. The requests must still differ in Kind, although
  // both dialogs are run through TOpenDialog pointers.
  for (TOpenDialog* d : {&open, static_cast<TOpenDialog*>(&save)}) {
    d->SetFilter("LNG files|*.lng");
    d->SetDefaultExt("lng");
    d->SetFileName("start");
    EXPECT_FALSE(d->Execute());
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Kind, TDialogKind::Open);
  EXPECT_EQ(requests[1].Kind, TDialogKind::Save);
  for (const TDialogRequest& r : requests) {
    EXPECT_EQ(r.Filter, "LNG files|*.lng");
    EXPECT_EQ(r.DefaultExt, "lng");
    EXPECT_EQ(r.FileName, "start");
  }
  EXPECT_EQ(save.GetFileName(), "start");
}

struct Choice {
  const char* chosen;
  const char* fileName;
};

TEST_F(DialogTest, AChosenNameWithoutExtensionGetsTheDefaultOne) {
  // A dot counts as an extension only in the last path part: the one in "/tmp/v1.2/German" does
  // not, so ".lng" is added. The bare final dot of "/tmp/German." does count, and that name stays
  // as it is.
  const Choice choices[] = {
      {"/tmp/German", "/tmp/German.lng"},           {"German", "German.lng"},
      {"/tmp/German.lng", "/tmp/German.lng"},       {"/tmp/German.txt", "/tmp/German.txt"},
      {"/tmp/v1.2/German", "/tmp/v1.2/German.lng"}, {"/tmp/German.", "/tmp/German."},
  };
  for (const Choice& c : choices) {
    Answer(AnsiString(c.chosen));
    TSaveDialog dialog(nullptr);
    dialog.SetDefaultExt("lng");
    EXPECT_TRUE(dialog.Execute()) << c.chosen;
    EXPECT_EQ(dialog.GetFileName(), c.fileName) << c.chosen;
  }
}

TEST_F(DialogTest, NoDefaultExtensionLeavesTheChosenNameAsItIs) {
  Answer(AnsiString("/tmp/German"));
  TOpenDialog dialog(nullptr);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.GetFileName(), "/tmp/German");
}

TEST_F(DialogTest, ALeadingDotOfTheDefaultExtensionIsDropped) {
  Answer(AnsiString("/tmp/German"));
  TOpenDialog dialog(nullptr);
  dialog.SetDefaultExt(".lng");
  EXPECT_EQ(dialog.GetDefaultExt(), "lng");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.GetFileName(), "/tmp/German.lng");
}

TEST_F(DialogTest, ACancelledOrEmptyAnswerKeepsTheFileName) {
  // An empty name is treated like a cancel: Execute returns false and does not overwrite
  // "before.lng".
  for (std::optional<AnsiString> answer :
       {std::optional<AnsiString>(), std::optional<AnsiString>("")}) {
    Answer(answer);
    TOpenDialog dialog(nullptr);
    dialog.SetFileName("before.lng");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.GetFileName(), "before.lng");
  }
}

TEST_F(DialogTest, InstallingAHandlerReturnsTheOneItReplaces) {
  int firstCalls = 0;
  TDialogHandler first = [&](const TDialogRequest&) {
    ++firstCalls;
    return std::optional<AnsiString>();
  };
  TDialogHandler before = SetDialogHandler(first);
  // Putting `before` back hands out `first`, which is recognised below by calling it and seeing
  // its counter reach 1.
  TDialogHandler replaced = SetDialogHandler(before);
  ASSERT_TRUE(replaced);
  replaced(TDialogRequest{});
  EXPECT_EQ(firstCalls, 1);
}

TEST_F(DialogTest, WhatTheHandlerRaisesReachesTheCaller) {
  SetDialogHandler(
      [](const TDialogRequest&) -> std::optional<AnsiString> { throw EInOutError("no terminal"); });
  TOpenDialog dialog(nullptr);
  EXPECT_THROW(dialog.Execute(), EInOutError);
}

}  // namespace
