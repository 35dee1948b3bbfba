#pragma once
// The start-up registration of the engine's raster formats.

// Registers the raster formats in their fixed order: TdtpAllFormat ("All images"), then
// THckImage ("HCK Image"). Called once by the engine's start-up and by test fixtures;
// calling it again overwrites the registrations in place.
void RegisterRasterFormats();
