// A fixture for the tests of the key reader and the line editor: each test
// starts on a fresh 20x4 fake console (fake_console.h), with the standard
// streams bound and the console's streams started, which resets the key
// reader too.
#pragma once

#include <gtest/gtest.h>

#include "tests/unit/editor/fake_console.h"
#include "textio/console_start.h"
#include "textio/text_stream.h"

class StartedConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset(20, 4);
    BindStandardStreams();
    StartConsole();
  }
};
