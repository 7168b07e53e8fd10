/*
 * Carries out one Step in a Terminal. When the step names a row or a cursor place, it first waits
 * until the screen shows them. It then types keys, resizes the terminal or stops the stage's
 * server. An empty result means every wait held; otherwise the result names what never came.
 */
#include "tests/support/scenario.h"

#include "tests/support/stage.h"

namespace support {

std::string Drive(Terminal& terminal, const Step& step, Stage* stage) {
  bool waits = !step.row.empty() || step.cursorAt.has_value();
  if (waits) {
    auto rowShown = [&] {
      if (step.row.empty()) return true;
      for (int row = 0; row < terminal.Rows(); ++row) {
        if (terminal.Row(row) == step.row) return true;
      }
      return false;
    };
    bool shown = terminal.WaitFor([&] {
      return rowShown() && (!step.cursorAt || terminal.Cursor() == *step.cursorAt);
    });
    if (!shown) {
      return "\"" + step.row + "\" never showed" +
             (step.cursorAt ? " with the cursor in place" : "");
    }
  }
  switch (step.act) {
    case Step::Act::type:
      if (step.keys.empty()) break;
      // Only a step that waited checks echo here, and it keeps reading the terminal until the
      // program has turned echo off.
      if (waits && !WaitLooking(terminal, [&] { return !terminal.EchoOn(); })) {
        return "the program never read keys after \"" + step.row + "\"";
      }
      terminal.Type(step.keys);
      break;
    case Step::Act::resize:
      terminal.Resize(step.rows, step.columns);
      break;
    case Step::Act::stopServer:
      if (stage != nullptr) stage->StopServer();
      break;
  }
  return "";
}

}  // namespace support
