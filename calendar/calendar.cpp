#include "calendar/calendar.h"

#include "calendar/textnewbaseshape.h"

void RegisterCalendarClasses() { RegisterTextNewBaseShapeClasses(); }
