#pragma once
// The export's speed goals (bench_export.cpp), a section of bench_goals.

void ExportGoals(int Runs);
