// The console's start-up: the console output and input streams bound to
// the window writer and the line editor.
#pragma once

// After BindStandardStreams: the window writer's start (StartConsoleOutput),
// then the keyboard's: the key reader reset, and ConsoleInput bound to the
// console input device over the standard input handle, open for reading.
// The earlier bindings are dropped, nothing closed. Sets no code itself;
// the caller checks, as after any stream operation.
void StartConsole();
