#pragma once
// The calendar shapes. RegisterCalendarClasses adds them to the shape class registry; the
// program calls it once at start-up, after StartEngine.

void RegisterCalendarClasses();
