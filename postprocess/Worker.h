#pragma once
// The post-processing worker: one thread per downloaded tile. It unpacks an archive or
// converts a GeoTIFF into the output the next fetch recognises, deletes the download, marks
// the job processed (then not running, both with release stores) and posts WM_WORKER_DONE to
// the job's notifyWindow, exactly once, whatever went wrong.

#include "planning/TileJob.h"

// Thread entry in the shape the dialog logic expects: the job as an untyped pointer; returns 0.
// Paths are relative to the working directory, which must not change while workers run.
unsigned ProcessTileThread(void* job);

// Runs ProcessTileThread for `job` on a detached thread. The caller sets workerRunning first
// (and clears it again when this returns false: no thread could be started, nothing ran).
bool StartProcessTileThread(TileJob* job);
