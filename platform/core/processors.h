#pragma once
// The processors this process may run on: those of its affinity mask (a process started under
// taskset or in a container limited to some cores gets only those), else every online one.
// At least 1.
int UsableProcessorCount();
