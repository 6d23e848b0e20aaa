/*
 * Forced into the platform backend when it is built for the unit tests:
 * renames the services that the fault layer (fault_platform.c) stands in
 * front of, so that it can forward to the real ones.
 */
#define PlatAlloc RealPlatAlloc
#define PlatFree RealPlatFree
#define PlatGetModuleFileName RealPlatGetModuleFileName
#define PlatFindFirst RealPlatFindFirst
#define PlatFindNext RealPlatFindNext
#define PlatFindClose RealPlatFindClose
#define PlatReadProfileString RealPlatReadProfileString
#define PlatTextOpen RealPlatTextOpen
#define PlatTextRead RealPlatTextRead
#define PlatTextClose RealPlatTextClose
#define PlatOpenPrinter RealPlatOpenPrinter
#define PlatGetPrinterLevel2 RealPlatGetPrinterLevel2
#define PlatPrinterDriverName RealPlatPrinterDriverName
#define PlatClosePrinter RealPlatClosePrinter
#define PlatLastError RealPlatLastError
