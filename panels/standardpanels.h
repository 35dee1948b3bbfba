#pragma once
// Fills a panel factory with every property panel of the panel library. The panels keep a
// reference to Services, which must outlive them.

class TPanelFactory;
class TPanelServices;

void RegisterStandardPanels(TPanelFactory &Factory, TPanelServices &Services);
