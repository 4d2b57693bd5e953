#pragma once
// The main window. It owns every piece of state: the coordinate texts, the chosen product,
// the output directory and proxy settings, and the whole state of a running fetch. All of it
// runs on the UI thread; a fetch pumps messages itself, so handlers can run inside OnFetch.

#include "app/FetchRequest.h"
#include "app/NumEdit.h"
#include "app/TransferRate.h"
#include "cache/TileCache.h"
#include "download/FetchEvents.h"
#include "download/FetchState.h"
#include "mosaic/Mosaic.h"
#include "planning/TilePlan.h"
#include "platform/Dialog.h"
#include "platform/TileMap.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CResultsDlg;

// Asked when the window is closed while a fetch runs.
inline constexpr const char* kCloseDuringFetchQuestion =
    "A fetch is running. Stop it and close Kestrune?";

// The dialog is also where the fetch's events become bars and status lines; it passes every
// event on to m_fetchObserver (the command line's printer) after its own display.
class CKestruneDlg : public platform::Dialog, public download::FetchEvents {
public:
    explicit CKestruneDlg(platform::Dialog* parent = nullptr);
    ~CKestruneDlg() override;

    // The enable rule and the "Close" caption. Does nothing while a fetch runs, so that an
    // edit of a coordinate cannot start a second fetch or change what the fetch relies on.
    void EnableControls();
    // Empties both bars and the four status lines (not while a fetch runs).
    void ResetProgress();

    // Settings, with the dialog's directory text as the first-run default.
    std::string ReadSetting(const std::string& key, const std::string& valueName);

    // Message handlers.
    void OnFetch();
    void OnChangeNorth();
    void OnChangeWest();
    void OnChangeEast();
    void OnChangeSouth();
    void OnSetDirectory();
    void OnCloseButton();
    void OnSettings();

    // --- Planning and status display ---
    // The planning of a fetch: validation, the controls locked, the tile list. False when the
    // area (or the tile source) was rejected, with the message shown and nothing changed. What
    // the plan keeps: for a fetch, its jobs, the tiles on disk and the list of every tile; for a
    // plan of its own (only the box), the list alone; for a plan only told (--list: each tile
    // handed to m_onTilePlanned), nothing, so that a continent's plan costs no more memory than
    // one tile.
    enum class PlanUse { Fetch, Plan, TellOnly };
    bool PlanFetch(PlanUse use = PlanUse::Fetch);
    int ShowPlannedCount();
    // A fresh fetch state (no job, every counter 0) and an empty IDC_DOWNLOAD_STATUS: what
    // every fetch does before it plans.
    void StartFetchState();
    // Ends a fetch that stops after its plan: the controls come back as after any fetch.
    void EndFetchAfterPlan();
    // The fetch the applied request asks for, from its checks to its end.
    void RunFetch();
    // The source prefix this fetch uses for m_dataType or `type`: the request's for the
    // product, else the stored one, else its default.
    std::string TileSourcePrefix();
    std::string TileSourcePrefix(DataType type);
    // The source of `type` as its setting holds it (empty when none is stored).
    std::string StoredSource(DataType type);
    // The products of a requested fetch while it runs, in order, the chosen one (m_dataType)
    // first; empty for the window's own fetch, which takes the chosen one alone.
    std::vector<DataType> m_fetchTypes;
    // The sources of a requested fetch by product while it runs.
    std::map<DataType, std::string> m_fetchSources;

    // An area read from a file: its envelope goes into the four fields, and while they hold
    // it, only the tiles it touches are planned and the raster of the box is cut to it
    // (app/KestruneDlgArea.cpp).
    void TakeArea(std::shared_ptr<const planning::AreaShape> shape);
    // The area taken, while the fields still show its envelope; null otherwise.
    std::shared_ptr<const planning::AreaShape> AreaOfTheFields() const;
    // Why the fields' box cannot be planned, nullopt when it can: a box typed is checked as
    // ever; the envelope of an area may run on past 180 when the area crosses it.
    std::optional<std::string> BoxProblem(const planning::Area& area) const;
    // The raster of the box's settings and resampling as the settings dialog stored them
    // (app/KestruneDlgMosaic.cpp); an empty or unknown resampling stays bilinear.
    mosaic::RasterSettings StoredRasterSettings();
    mosaic::Resampling StoredResampling();
    // "Area from file...": a vector file's area into the fields, its outline on the map.
    void OnAreaFromFile();

    // --- The raster of the box without tiles (app/KestruneDlgOnlyBox.cpp) ---
    // The plan of the box as a fetch makes it (controls locked, as for a fetch, until
    // EndFetchAfterPlan), its tiles in plan order; nullopt when refused, the reason shown.
    std::optional<std::vector<planning::PlannedTile>> PlanOnlyTheBox();
    // The fetch of a request with onlyBox: the raster is made from the cells the box needs,
    // read where the tiles lie; Cancel stops it and leaves no file.
    void FetchOnlyTheBox();
    // Told about every tile of the plan, in plan order, and whether it is already on disk.
    std::function<void(const planning::PlannedTile& tile, bool present)> m_onTilePlanned;

    // --- Transfers ---
    int PumpMessages();
    // Counts a worker's report that reached the window through a loop other than the fetch's.
    void OnWorkerDone();

    // --- The fetch's events, shown in the bars and status lines ---
    void OnTransfersBegun() override;
    void OnTransferStarted(const download::TileJob& job) override;
    void OnTransferProgress(const download::TileJob& job) override;
    void OnTransferRetrying(const download::TileJob& job, int seconds,
                            const std::string& reason) override;
    void OnTransferEnded(const download::TileJob& job) override;
    void OnTransfersEnded(bool cancelled) override;
    void OnWorkerStarted(const download::TileJob& job) override;
    void OnWorkerEnded(const download::TileJob& job) override;
    void OnFetchEnded(const download::FetchOutcome& outcome) override;
    // Told every event after the dialog has shown it; not owned.
    FetchObserver* m_fetchObserver = nullptr;
    // How the last fetch ended, tile by tile.
    download::FetchOutcome m_lastOutcome;
    // Whether a plan of more than 5 GB is asked about before it starts (the command line,
    // which prints the estimate with --list, says no).
    bool m_askBeforeLargeFetch = true;
    // Whether the running (or last) fetch has ended with an outcome.
    bool m_fetchEnded = false;

    // --- The shared tile cache (app/KestruneDlgCache.cpp) ---
    // The cache's settings: the stored ones with the command line's over them.
    cache::CacheSettings CacheSettingsOf() const;
    // Opens the cache for the fetch about to run (none with --no-cache); a cache that cannot be
    // used leaves the fetch to go around it, m_cacheProblem saying why.
    void OpenTileCache();
    // The cache `request` names (its folder and cap over the stored ones), opened; null with
    // `problem` saying why when it cannot be used or is turned off.
    std::unique_ptr<cache::TileCache> OpenCacheFor(const FetchRequest& request,
                                                   std::string& problem);
    void TakeCacheChoice(const FetchRequest& request);
    // What the cache in `folder` holds, for the settings' line ("12 tiles, 1.2 GB of at most
    // 20.0 GB"); with `empty`, once it has been emptied of every tile no fetch is using.
    std::string CacheSummary(const std::string& folder, bool empty);
    std::unique_ptr<cache::TileCache> m_tileCache;
    std::string m_cacheProblem;
    bool m_noCache = false;
    std::string m_cacheFolder;
    std::uint64_t m_cacheMaxBytes = 0;
    bool m_cacheHardLinks = false;

    // --- A fetch as a value (app/KestruneDlgRequest.cpp) ---
    // Runs `request` (or plans it only) and says what became of it: the Fetch button's, and the
    // command line's.
    FetchResult Fetch(const FetchRequest& request);
    // What the window asks for: its fields (or the area they hold), the chosen product, its
    // overrides, the raster of the box as checked and typed, the question before a large fetch.
    FetchRequest RequestFromControls();
    // The running fetch's figures.
    FetchProgress Progress() const;
    // Refuses the fetch being started: the "Kestrune Error" box says why, and the reason is
    // kept for the FetchResult.
    void RefuseFetch(const std::string& reason);
    // Makes `directory` the one tiles go to (empty: the chosen one stays); false, refused,
    // when it cannot be used.
    bool EnterOutputDirectory(const std::filesystem::path& directory);
    // Makes the UTF-8 `folder` the output directory when it can be used; false, with errno
    // saying why, when it cannot.
    bool UseOutputDirectory(const std::string& folder);
    // The file `name` as given, under the output directory unless absolute.
    std::filesystem::path InOutputDirectory(const std::filesystem::path& name) const;
    std::string m_lastRefusal;

    // --- Output directory ---
    // Shows the folder chooser; true when a folder was chosen and written into `buffer`.
    bool BrowseForFolder(std::string& buffer);

    // Whether a fetch is between its planning and its end.
    bool FetchRunning() const { return m_fetchRunning; }

    // The members, in the order the logic was designed with.
    std::string m_north;
    std::string m_west;
    std::string m_south;
    std::string m_east;
    platform::ProgressControl* m_processProgress = nullptr;
    platform::ProgressControl* m_downloadProgress = nullptr;
    // The jobs, the multi handle and the counters of the running (or last) fetch.
    download::FetchState m_fetch;
    CNumEdit m_northEdit;
    CNumEdit m_westEdit;
    CNumEdit m_eastEdit;
    CNumEdit m_southEdit;
    std::string m_folderBuffer;
    std::string m_directory;
    std::string m_startDirectory;
    // Where the tiles go: the stored folder when it could be used, else the start-up one.
    std::filesystem::path m_outputDirectory;
    DataType m_dataType = Srtm1;
    double m_mbDownloaded = 0.0;
    double m_mbTotal = 0.0;
    std::string m_cookiePath;
    int m_hIcon;
    std::string m_regKey;
    std::string m_regDirectoryName;
    std::string m_regProxyIpName;
    std::string m_regProxyPortName;
    std::string m_regUseProxyName;
    std::string m_proxyIp;
    std::string m_proxyPort;
    bool m_useProxy = false;

    // Kestrune's own: an extra certificate authority for TLS (empty: the system's only). The
    // command line sets it; otherwise each fetch takes the stored one.
    std::string m_caFile;
    // The authority the running fetch's transfers trust, chosen when it starts.
    std::string m_fetchCaFile;
    // Every tile of the running fetch's plan, in plan order.
    std::vector<planning::PlannedTile> m_planned;
    // The command line's --proxy or --no-proxy, instead of the stored choice (none: the stored
    // one), and -v (every request logged on standard error); the window sets neither.
    std::optional<download::ProxyChoice> m_proxyOverride;
    bool m_verboseTransfers = false;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(unsigned id) override;
    void OnSysCommand(unsigned id, std::intptr_t param) override;
    void OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

    bool m_fetchRunning = false;

    // --- The tile map, the keys and the remembered box (app/KestruneDlgMap.cpp) ---
public:
    // Shows the typed box and its tiles (on disk or planned) on the map; with no box that can
    // be planned, the map shows none. Not while a fetch runs: the map then shows the fetch.
    void ShowBoxOnMap();
    // The count line of the box in the fields, read again from the disk and from what the last
    // fetches found absent; the map's cells keep what the fetch showed. Not while a fetch runs.
    void ShowPlanSummary();
    // A box the user drew on the map: its whole degrees go into the four fields. One across
    // the antimeridian (its east past 180), which the fields cannot hold as a box, becomes the
    // window's area, as an area read from a file does.
    void TakeDrawnBox(const platform::GeoBox& box);
    // The map control of the window (nullptr before OnInitDialog).
    platform::TileMapControl* m_tileMap = nullptr;

protected:
    void OnKeyboardCommand(int id) override;

    // --- After a fetch: the tiles that did not end well (app/KestruneDlgResults.cpp) ---
public:
    // Keeps a row per tile of the fetch; Details opens them once the fetch is over.
    void ShowTileResults(const download::FetchOutcome& outcome);
    // The Details dialog over the rows kept; a double-click centres the map on that tile.
    std::unique_ptr<CResultsDlg> MakeResultsDialog();
    void OnDetails();
    // One row per tile of the last fetch; emptied by the next edit.
    std::vector<platform::ResultRow> m_resultRows;
    // The raster of the box the last fetch made, as an absolute path; empty when none was.
    std::string m_madeRaster;

    // --- The rate line (app/KestruneDlgRate.cpp) ---
    // From the timer: the rate and the time left, from m_mbDownloaded and m_mbTotal.
    void ShowTransferRate();
    // The transfers are over: the line is emptied and the figures forgotten.
    void EndTransferRate();
    TransferRateMeter m_transferRate;

    // --- One raster of the box (app/KestruneDlgMosaic.cpp) ---
    // Proposes <type>_<S>_<N>_<W>_<E>.tif for the box, unless the user typed a name.
    void SuggestMosaicFile();
    // When the raster is asked for, whether its file can be written; false with a "Kestrune
    // Error" box when not, before anything starts.
    bool CheckMosaicBeforeFetch();
    // After the workers: the raster of the last fetch's box, when asked for and any tile is
    // on disk, with the post-processing bar and line; Cancel stops it and leaves no file.
    void BuildMosaicAfterFetch();
    // The one raster step on the window, from whole tiles or the box's reads: the
    // post-processing bar follows it, with the percentage in its line when `percentShown`;
    // whether Cancel was pressed.
    bool MakeRaster(const download::FetchOutcome& box, RasterCells& cells, bool percentShown);
    std::string m_suggestedMosaicFile;
    // Whichever way the raster is made: its start on the post-processing bar and line (told
    // to the observer too), and its end, the bar full or emptied when `barShown`, the line
    // saying what became of it, the raster kept for Details and for the FetchResult.
    static constexpr int kRasterBarRange = 100;
    void ShowRasterStarted();
    void ShowRasterEnded(MosaicStepResult result, bool barShown);
    // The raster the running fetch's request wants, with or without tiles kept; and what
    // became of it, for its FetchResult.
    std::optional<RasterWanted> m_rasterWanted;
    bool m_onlyBox = false;
    std::optional<MosaicStepResult> m_rasterMade;

    // --- Pictures of the tiles on the map (app/KestruneDlgPictures.cpp) ---
    // Whether a fetch ends with a picture of each tile on disk on the map (the window's map;
    // off for the command line, which would load GDAL for nothing).
    bool m_showTilePictures = false;
    // A hillshade of each elevation tile on disk, land cover in its class colours, made once
    // per tile file.
    void ShowTilePictures(const download::FetchOutcome& outcome);
    // The pictures already made, by tile file: put back on the cells of every new plan.
    std::shared_ptr<const platform::CellImage> CachedTilePicture(const std::string& path) const;
    std::map<std::string, std::shared_ptr<const platform::CellImage>> m_tilePictures;

private:
    // Called at the end of OnInitDialog: the map's wiring, the directory shown, and the box
    // and data type of the last run.
    void InitMapAndLastBox();
    // Stores the box and the data type as they are now, for the next start: when the user
    // starts a fetch or closes the window (the command line, which calls OnFetch itself,
    // leaves the stored box alone).
    void StoreLastBox();
    // The raster check box and its typed file, the window's size and the map's view: put back
    // at start-up (after the last box, so the view the user left wins) and stored with the box.
    void RestoreWindowState();
    void StoreWindowState();
    // The view stored with the last box, kept for that box's arrival on the map.
    struct RestoredView {
        platform::GeoBox box;
        platform::MapView view;
    };
    std::optional<RestoredView> m_restoredView;

private:
    // The tiles of the box in the fields as the map and the count line show them; nullopt for
    // a box that is half-typed or rejected.
    struct BoxTiles {
        platform::GeoBox box;
        std::vector<platform::MapCell> cells;
        int onDisk = 0;
        int notOnServer = 0;
        std::int64_t bytesToFetch = 0;
    };
    std::optional<BoxTiles> TilesOfTheFields();
    void ShowPlanSummary(const std::optional<BoxTiles>& tiles);
    // The URLs of tiles a fetch found missing on their server (until one finds them there), so
    // the count line and the map need not offer them for download again.
    void RememberTilesNotOnServer(const download::FetchOutcome& outcome);
    std::set<std::string> m_tilesNotOnServer;
    // The window's Close was chosen during a fetch and the user agreed to stop it: the program
    // ends once the fetch has.
    bool m_closeWhenFetchEnds = false;

    // Puts one planned tile into the fetch: counted as present, or a job, kept as `use` says.
    void PlanTile(const planning::PlannedTile& tile, PlanUse use);
    // What every data-type button and every coordinate edit does with its change.
    void SelectDataType(DataType type);
    void TakeCoordinate(int editId, std::string& member);

    std::shared_ptr<const planning::AreaShape> m_areaShape;
    std::array<std::string, 4> m_areaTexts; // north, south, west, east as TakeArea wrote them
};
