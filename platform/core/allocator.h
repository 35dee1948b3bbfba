#pragma once
// The allocator's settings for a process of the program, set once as it starts.

// Memory the program frees is given back to the system a second later rather than at once: a
// step on a page of many shapes (a move, a delete, its undo) frees and takes again some hundred
// megabytes, which would otherwise be cleared by the system anew at each step.
void SetUpAllocator();
