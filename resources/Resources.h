#pragma once
// The program's resources: dialog templates, the string table and the icon, by id.

#include "platform/DialogTemplate.h"

#include <string>

namespace resources {

inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_KESTRUNE_DIALOG = 102;
inline constexpr int IDD_ABOUTBOX = 104;
inline constexpr int IDR_MAINFRAME = 128; // the application icon, 48, 32 and 16 px
inline constexpr int IDD_SETTINGS = 130;
inline constexpr int IDD_RESULTS = 140;
inline constexpr int IDD_LICENCES = 150;

// Window menu command of the About item.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Main window controls.
inline constexpr int IDC_FETCH = 1000;
inline constexpr int IDC_NORTH = 1001;
inline constexpr int IDC_WEST = 1002;
inline constexpr int IDC_EAST = 1003;
inline constexpr int IDC_DOWNLOAD_PROGRESS = 1004;
inline constexpr int IDC_SET_DIRECTORY = 1005;
inline constexpr int IDC_SOUTH = 1006;
inline constexpr int IDC_DIRECTORY = 1007;
inline constexpr int IDC_RADIO_SRTM1 = 1008;
inline constexpr int IDC_RADIO_NED1 = 1009;
inline constexpr int IDC_RADIO_NED13 = 1011;
inline constexpr int IDC_RADIO_NLCD2021 = 1012;
inline constexpr int IDC_MEGABYTES = 1013;
inline constexpr int IDC_PROCESS_PROGRESS = 1014;
inline constexpr int IDC_PHASE = 1015;
inline constexpr int IDC_DOWNLOAD_STATUS = 1016;
inline constexpr int IDC_SETTINGS = 1023;
inline constexpr int IDC_PROCESS_STATUS = 1024;
inline constexpr int IDC_TILE_MAP = 1030;
inline constexpr int IDC_RADIO_COP30 = 1031;
inline constexpr int IDC_RADIO_COP90 = 1032;
inline constexpr int IDC_MOSAIC = 1034;       // "Also make one raster of the box"
inline constexpr int IDC_MOSAIC_FILE = 1035;  // where that raster goes
inline constexpr int IDC_RATE = 1036;         // rate and time left while transfers run
inline constexpr int IDC_DETAILS = 1037;      // opens the tiles that did not end well
inline constexpr int IDC_ONLY_BOX = 1038;     // "Only the box (keep no tiles)"
inline constexpr int IDC_AREA_FILE = 1039;    // "Area from file..."
inline constexpr int IDC_PLAN_SUMMARY = 1044; // tiles, on disk and download size of the box

// Results dialog controls.
inline constexpr int IDC_RESULTS_LIST = 1040;
inline constexpr int IDC_OPEN_FOLDER = 1041; // the output directory, in the desktop's viewer
inline constexpr int IDC_OPEN_RASTER = 1042; // the raster of the box, in its default program
inline constexpr int IDC_RASTER_PATH = 1043; // where that raster is

// About box and licence dialog controls.
inline constexpr int IDC_LICENCES = 1050;     // opens the licence dialog
inline constexpr int IDC_LICENCE_TEXT = 1051; // LICENSE and THIRD-PARTY

// Settings dialog controls.
inline constexpr int IDC_PROXY_ADDRESS = 1020;
inline constexpr int IDC_USE_PROXY = 1021;
inline constexpr int IDC_PROXY_PORT = 1022;
inline constexpr int IDC_SRTM_SOURCE = 1025;
inline constexpr int IDC_NLCD_SOURCE = 1026;
inline constexpr int IDC_USGS_SOURCE = 1027;
inline constexpr int IDC_CA_FILE = 1028;
inline constexpr int IDC_CA_BROWSE = 1029;
inline constexpr int IDC_COPERNICUS_SOURCE = 1033;
// How the raster of the box resamples tiles coarser than its finest: one of three.
inline constexpr int IDC_RESAMPLING_NEAREST = 1055;
inline constexpr int IDC_RESAMPLING_BILINEAR = 1056;
inline constexpr int IDC_RESAMPLING_CUBIC = 1057;
// The raster of the box on another grid, with other heights, with its voids filled.
inline constexpr int IDC_MOSAIC_CRS = 1058;
inline constexpr int IDC_MOSAIC_CELLS = 1059;
inline constexpr int IDC_MOSAIC_ELLIPSOIDAL = 1060;
inline constexpr int IDC_MOSAIC_FILL_VOIDS = 1061;
// Its edges on whole multiples of its cells, and another raster whose grid it takes.
inline constexpr int IDC_MOSAIC_ALIGNED = 1062;
inline constexpr int IDC_MOSAIC_LIKE = 1063;
inline constexpr int IDC_MOSAIC_LIKE_BROWSE = 1068;
// The tile cache every project shares: its folder, its cap, what it holds, and Empty.
inline constexpr int IDC_CACHE_FOLDER = 1064;
inline constexpr int IDC_CACHE_CAP = 1065;
inline constexpr int IDC_CACHE_SIZE = 1066;
inline constexpr int IDC_CACHE_EMPTY = 1067;

// The template with that id, or nullptr.
const platform::DialogTemplate* FindDialogTemplate(int id);
// The template with that id; the id must be one of the program's.
const platform::DialogTemplate& DialogTemplateById(int id);

// A string of the string table; empty when there is none.
std::string LoadResourceString(int id);

} // namespace resources
