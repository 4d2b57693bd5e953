#!/usr/bin/python3
"""WCS 2.0.1 test server for Kestrune's tests: GetCoverage over HTTPS on 127.0.0.1 only.

It serves one coverage (--coverage-id) cut from a raster file (--coverage, a GeoTIFF in its own
projected CRS, e.g. EPSG:5070 class codes with a colour table and nodata) at every path that
ends in "/wcs". A subset is given either on the native axes, subset=X(x0,x1)&subset=Y(y0,y1)
in the raster's metres, or as subset=Lat(s,n)&subset=Long(w,e) with
subsettingCrs=http://www.opengis.net/def/crs/EPSG/0/4326. Either way the answer is the
raster's own cells that the subset touches, cut out unchanged (no resampling), as a GeoTIFF
with the raster's colour table and nodata. Every answer is sent chunked, with no
Content-Length, as the real service often does.

Requests it cannot answer get an OWS 2.0 ExceptionReport, like GeoServer's:
  an unknown coverage id                 404, NoSuchCoverage
  a malformed subset or unknown axis     400, InvalidSubsetting / InvalidAxisLabel
  other bad parameters                   400, InvalidParameterValue / MissingParameterValue
  a subset that misses the coverage      200 (!), InvalidSubsetting
  any other path                         404, a short text body

Certificates come from https_server.py's tls_server (a CA made at start, ca.pem in
--state-dir). Requests are logged to state-dir/requests.log (method, path with query), the port
is written to state-dir/port once it listens. Needs GDAL's Python bindings: run it with the
system's python3.
"""

import argparse
import http.server
import math
import os
import re
import sys
import threading
import urllib.parse
import uuid
from xml.sax.saxutils import escape

from osgeo import gdal, osr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from https_server import end_with_parent, serve, tls_server  # noqa: E402

gdal.UseExceptions()

WGS84_URIS = ("http://www.opengis.net/def/crs/EPSG/0/4326", "EPSG:4326")
FORMATS = ("image/geotiff", "image/tiff")
SUBSET = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\)\s*$")


class WcsError(Exception):
    def __init__(self, status, code, text, locator=None):
        super().__init__(text)
        self.status, self.code, self.text, self.locator = status, code, text, locator


def exception_report(error):
    locator = ' locator="%s"' % escape(error.locator, {'"': "&quot;"}) if error.locator else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<ows:ExceptionReport xmlns:ows="http://www.opengis.net/ows/2.0" version="2.0.0">\n'
            '  <ows:Exception exceptionCode="%s"%s>\n'
            '    <ows:ExceptionText>%s</ows:ExceptionText>\n'
            '  </ows:Exception>\n'
            '</ows:ExceptionReport>\n' % (error.code, locator, escape(error.text))).encode()


class Coverage:
    def __init__(self, path, coverage_id):
        self.path = path
        self.id = coverage_id
        dataset = gdal.Open(path)
        self.width, self.height = dataset.RasterXSize, dataset.RasterYSize
        self.transform = dataset.GetGeoTransform()
        native = osr.SpatialReference(wkt=dataset.GetProjection())
        native.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        wgs84 = osr.SpatialReference()
        wgs84.ImportFromEPSG(4326)
        wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        self.from_wgs84 = osr.CoordinateTransformation(wgs84, native)
        self.lock = threading.Lock()  # one OSR transformation, many handler threads

    def native_envelope(self, west, south, east, north):
        """The native envelope of a degree rectangle, its edges followed point by point."""
        steps = 64
        points = []
        for i in range(steps + 1):
            t = i / steps
            lon, lat = west + (east - west) * t, south + (north - south) * t
            points += [(lon, south), (lon, north), (west, lat), (east, lat)]
        with self.lock:
            projected = [self.from_wgs84.TransformPoint(lon, lat)[:2] for lon, lat in points]
        xs = [p[0] for p in projected]
        ys = [p[1] for p in projected]
        return min(xs), min(ys), max(xs), max(ys)

    def window(self, x0, y0, x1, y1):
        """The raster's cells the native envelope touches, or None when it misses them all."""
        left, cell_x, _, top, _, cell_y = self.transform
        col0 = max(0, math.floor((x0 - left) / cell_x + 1e-9))
        col1 = min(self.width, math.ceil((x1 - left) / cell_x - 1e-9))
        row0 = max(0, math.floor((y1 - top) / cell_y + 1e-9))
        row1 = min(self.height, math.ceil((y0 - top) / cell_y - 1e-9))
        if col1 <= col0 or row1 <= row0:
            return None
        return col0, row0, col1 - col0, row1 - row0

    def cut(self, window):
        memory = "/vsimem/%s.tif" % uuid.uuid4().hex
        gdal.Translate(memory, self.path, srcWin=list(window), format="GTiff",
                       creationOptions=["COMPRESS=DEFLATE"])
        handle = gdal.VSIFOpenL(memory, "rb")
        try:
            gdal.VSIFSeekL(handle, 0, 2)
            size = gdal.VSIFTellL(handle)
            gdal.VSIFSeekL(handle, 0, 0)
            return gdal.VSIFReadL(1, size, handle)
        finally:
            gdal.VSIFCloseL(handle)
            gdal.Unlink(memory)


def number(text, axis):
    try:
        return float(text.strip('"'))
    except ValueError:
        raise WcsError(400, "InvalidSubsetting",
                       "Invalid subset bound '%s' on axis %s" % (text, axis), "subset")


def get_coverage(coverage, query):
    params = {}
    subsets = []
    for key, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
        if key.lower() == "subset":
            subsets.append(value)
        else:
            params[key.lower()] = value
    for key, wanted in (("service", "WCS"), ("version", "2.0.1"), ("request", "GetCoverage")):
        if key not in params:
            raise WcsError(400, "MissingParameterValue", "Missing parameter: " + key, key)
        if params[key].lower() != wanted.lower():
            raise WcsError(400, "InvalidParameterValue",
                           "Unsupported %s: %s" % (key, params[key]), key)
    if "coverageid" not in params:
        raise WcsError(400, "MissingParameterValue", "Missing parameter: coverageId",
                       "coverageId")
    if params["coverageid"] != coverage.id:
        raise WcsError(404, "NoSuchCoverage",
                       "Could not find coverage '%s'" % params["coverageid"],
                       "coverageId")
    if params.get("format", FORMATS[0]).lower() not in FORMATS:
        raise WcsError(400, "InvalidParameterValue", "Unsupported format " + params["format"],
                       "format")

    bounds = {}
    for subset in subsets:
        match = SUBSET.match(subset)
        if not match:
            raise WcsError(400, "InvalidSubsetting", "Invalid subset: " + subset, "subset")
        axis, low, high = match.group(1), match.group(2), match.group(3)
        if axis in bounds:
            raise WcsError(400, "InvalidSubsetting", "Axis %s subset twice" % axis, "subset")
        bounds[axis] = (number(low, axis), number(high, axis))
        if bounds[axis][0] > bounds[axis][1]:
            raise WcsError(400, "InvalidSubsetting",
                           "Low bound above high bound on axis " + axis, "subset")

    crs = params.get("subsettingcrs")
    geographic = crs is not None and crs in WGS84_URIS
    if crs is not None and not geographic:
        raise WcsError(400, "SubsettingCrs-NotSupported", "Unsupported subsetting CRS " + crs,
                       "subsettingCrs")
    axes = ("Long", "Lat") if geographic else ("X", "Y")
    for axis in bounds:
        if axis not in axes:
            raise WcsError(400, "InvalidAxisLabel",
                           "Invalid axis label %s, expected %s or %s" % (axis, *axes), "subset")

    left, cell_x, _, top, _, cell_y = coverage.transform
    full = (left, top + cell_y * coverage.height, left + cell_x * coverage.width, top)
    if geographic:
        west, east = bounds.get("Long", (-180.0, 180.0))
        south, north = bounds.get("Lat", (-90.0, 90.0))
        if not (-180 <= west and east <= 180 and -90 <= south and north <= 90):
            raise WcsError(400, "InvalidSubsetting", "Subset outside the CRS's range", "subset")
        x0, y0, x1, y1 = coverage.native_envelope(west, south, east, north)
    else:
        x0, x1 = bounds.get("X", (full[0], full[2]))
        y0, y1 = bounds.get("Y", (full[1], full[3]))
    window = coverage.window(x0, y0, x1, y1)
    if window is None:
        # GeoServer reports this one with status 200.
        raise WcsError(200, "InvalidSubsetting",
                       "Requested subset does not intersect the coverage <%s>" % coverage.id,
                       "subset")
    return coverage.cut(window)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestruneWcsTestServer"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with self.server.log_lock, open(self.server.log, "a") as log:
            log.write("%s\t%s\n" % (self.command, self.path))
        url = urllib.parse.urlsplit(self.path)
        if not url.path.endswith("/wcs"):
            self.send(404, "text/plain", b"no such page\n")
            return
        try:
            body = get_coverage(self.server.coverage, url.query)
            self.send(200, "image/tiff", body)
        except WcsError as error:
            self.send(error.status, "application/xml", exception_report(error))

    def send(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = 16384
        for start in range(0, len(body), chunk):
            piece = body[start:start + chunk]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that go away mid-answer are no fault of the server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--coverage", required=True)
    parser.add_argument("--coverage-id", required=True)
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--parent", type=int, default=os.getppid())
    args = parser.parse_args()
    end_with_parent(args.parent)

    server = tls_server(Server, Handler, args.state_dir)
    server.coverage = Coverage(args.coverage, args.coverage_id)
    server.log = os.path.join(args.state_dir, "requests.log")
    server.log_lock = threading.Lock()
    open(server.log, "w").close()
    serve(server, args.state_dir)


if __name__ == "__main__":
    main()
