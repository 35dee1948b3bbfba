/*
 * Registers the text base shape classes first, then the calendar shape and the calendar list
 * shape.
 */
#include "calendar/calendar.h"

#include "calendar/calendarlistshape.h"
#include "calendar/calendarshape.h"
#include "calendar/textnewbaseshape.h"

void RegisterCalendarClasses() {
  RegisterTextNewBaseShapeClasses();
  ShapeRegistryAdd(TdtpCalendarShape::StaticClass());
  ShapeRegistryAdd(TdtpCalendarListShape::StaticClass());
}
