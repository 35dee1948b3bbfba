#pragma once
// Start-up and shut-down of the document engine: class registration and the resource thread.

// Registers the engine's shape and resource classes and starts the resource thread.
// Calling it again does nothing.
void StartEngine();
// Stops and joins the resource thread. Resources may be destroyed only after this.
void StopEngine();
