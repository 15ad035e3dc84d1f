// The page's own style and script. The script reads the features that the
// page carries as GeoJSON and draws them on a canvas layer of the web map
// library's map, which gives the projection, pan, zoom and scale bar: every
// element as its own shape where it is a pixel across or more, else as a
// small symbol; labels, symbols and line widths keep their screen size and
// labels that would overlap are left out. Script API: window.vistacmap.
#include "vistacmap.h"

namespace vmap {

// Two string constants hold the style sheet and the script that together run the map page. At load
// the script parses the JSON in the element with id features, projects each coordinate once to
// zoom 0 world pixels and files each feature under its kind. After that, draw() works out the
// frame from the map's current view and records in each feature's drawn field how it was rendered.
// Labels, problem rings, clicks and the script API read that field, so they follow the last draw.
// The canvas layer joins the map only near the script's end, because draw() also reads the problem
// list built just before.
const char PageStyle[] = R"css(
html,body{margin:0;height:100%;font-family:sans-serif}
#map{position:fixed;left:0;top:0;right:360px;bottom:0;background:#eef0ea}
#side{position:fixed;top:0;right:0;bottom:0;width:360px;box-sizing:border-box;overflow:auto;
padding:6px 10px;background:#fbfbfb;border-left:1px solid #aaa;font-size:13px}
#side h2{font-size:14px;margin:10px 0 4px}#layers label{display:block}
#lines{font-size:11px;white-space:pre;overflow-x:auto;margin:0}
#pointer,#measure{font-size:12px;font-family:monospace;min-height:1.2em}
#search{width:100%;box-sizing:border-box}
#jumps{list-style:none;margin:2px 0;padding:0;max-height:160px;overflow:auto;font-size:12px}
#jumps li{cursor:pointer;padding:1px 2px}#jumps li:hover{background:#e4ecf7}
#problems,#notes{margin:2px 0;padding-left:18px;font-size:12px}#problems li{cursor:pointer;color:#a00}
#info table{font-size:12px;border-collapse:collapse}#info td{padding:0 6px 0 0;vertical-align:top}
.count{color:#777}.ruling{cursor:crosshair!important}
)css";

// The text must not contain the raw string's closing delimiter. A feature's kind must be in KINDS,
// or filing it under byKind throws. DRAW runs from bottom to top and pick() walks it backwards, so
// a click finds the topmost element; a layer that is off has drawn emptied. Canvas positions
// include the PAD margin: in a view 1000 pixels wide padX is 200 and the canvas 1400 wide, so a
// click at x 100 is tested at x 300. Screen x is world x times frame.s less frame.x; at zoom 1
// frame.s is 2, so longitude 0, world x 128, gives 256 before the offset.
const char PageScript[] = R"js((function () {
  'use strict';
  var KINDS = ['bounds', 'band', 'farjump', 'refpoint', 'polygon', 'line', 'building', 'runway', 'area'];
  var DRAW = ['band', 'bounds', 'farjump', 'polygon', 'building', 'line', 'refpoint', 'runway', 'area'];
  var PLACED = {refpoint: 1, polygon: 1, line: 1, building: 1, runway: 1, area: 1};
  var SURFACE = {mud: '#7b5b3a', concrete: '#b9b4a6', asphalt: '#3a3f47', grass: '#6b8f47', other: '#9b9b9b'};
  var STROKE = {road: '#8c6d46', taxi: '#d4ac0d'};
  var MPD = 111130.55, MAXLAT = 85.0511287798;
  var data = JSON.parse(document.getElementById('features').textContent);

  // ---- The features, projected once to the library's world pixels at zoom 0.
  function wx(lon) { return 256 * (0.5 + lon / 360); }
  function wy(lat) {
    var s = Math.sin(Math.max(-MAXLAT, Math.min(MAXLAT, lat)) * Math.PI / 180);
    return 256 * (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI));
  }
  function parts(g) {
    var c = g.coordinates;
    if (g.type === 'Point') return [[c]];
    if (g.type === 'LineString') return [c];
    if (g.type === 'Polygon') return [c[0]];
    if (g.type === 'MultiLineString') return c;
    return c.map(function (p) { return p[0]; });
  }
  var features = [], byKind = {};
  KINDS.forEach(function (k) { byKind[k] = []; });
  data.features.forEach(function (f) {
    var p = f.properties, g = f.geometry, rings = parts(g), box = [Infinity, Infinity, -Infinity, -Infinity];
    var lbox = [Infinity, Infinity, -Infinity, -Infinity];
    var xy = rings.map(function (ring) {
      var a = new Float64Array(ring.length * 2);
      for (var i = 0; i < ring.length; i++) {
        var lon = ring[i][0], lat = ring[i][1], x = wx(lon), y = wy(lat);
        a[2 * i] = x; a[2 * i + 1] = y;
        if (x < box[0]) box[0] = x; if (x > box[2]) box[2] = x;
        if (y < box[1]) box[1] = y; if (y > box[3]) box[3] = y;
        if (lon < lbox[0]) lbox[0] = lon; if (lon > lbox[2]) lbox[2] = lon;
        if (lat < lbox[1]) lbox[1] = lat; if (lat > lbox[3]) lbox[3] = lat;
      }
      return a;
    });
    if (p.kind === 'farjump') {        // the circle's extent, from its centre and range
      var dy = p.range_km * 1000 / MPD, dx = dy / Math.max(Math.cos(p.lat * Math.PI / 180), 0.01);
      var lon0 = rings[0][0][0];
      lbox = [lon0 - dx, p.lat - dy, lon0 + dx, p.lat + dy];
      box = [wx(lbox[0]), wy(lbox[3]), wx(lbox[2]), wy(lbox[1])];
    }
    var area = g.type === 'Polygon' || g.type === 'MultiPolygon';
    var feature = {p: p, kind: p.kind, xy: xy, box: box, lbox: lbox, area: area, point: g.type === 'Point',
                   drawn: '', problems: p.problems || [], ends: null};
    features.push(feature);
    byKind[p.kind].push(feature);
  });

  // ---- The map.
  var map = L.map('map', {zoomAnimation: false, fadeAnimation: false, markerZoomAnimation: false,
                          attributionControl: false, zoomSnap: 0, zoomDelta: 0.5, wheelPxPerZoomLevel: 90,
                          maxZoom: 26, inertia: false, worldCopyJump: false});
  L.control.scale({imperial: true, metric: true, maxWidth: 160}).addTo(map);
  var layers = {};
  KINDS.forEach(function (k) { layers[k] = true; });

  // The extent in degrees of some features, as [west, south, east, north].
  function extent(list) {
    var e = [Infinity, Infinity, -Infinity, -Infinity];
    list.forEach(function (f) {
      e[0] = Math.min(e[0], f.lbox[0]); e[1] = Math.min(e[1], f.lbox[1]);
      e[2] = Math.max(e[2], f.lbox[2]); e[3] = Math.max(e[3], f.lbox[3]);
    });
    return e[0] <= e[2] ? e : null;
  }
  function span(e) { return e ? Math.max((e[2] - e[0]) * Math.cos((e[1] + e[3]) * Math.PI / 360), e[3] - e[1]) : 0; }
  var placed = extent(features.filter(function (f) { return PLACED[f.kind]; }));
  var all = extent(features.filter(function (f) { return f.kind !== 'band' || !placed; })) || [-180, -85, 180, 85];
  var farExtent = extent(byKind.farjump);
  // Far-jump circles much wider than the airfield would bury it: off at first.
  if (placed && span(farExtent) > 4 * Math.max(span(placed), 200 / MPD)) layers.farjump = false;

  // Frames [west, south, east, north]; a point gets a frame of a few hundred metres.
  function fit(west, south, east, north) {
    var min = 150 / MPD, cos = Math.max(Math.cos((south + north) * Math.PI / 360), 0.01);
    if (north - south < min) { var mid = (north + south) / 2; south = mid - min; north = mid + min; }
    if (east - west < min / cos) { var m = (east + west) / 2; west = m - min / cos; east = m + min / cos; }
    map.fitBounds([[south, west], [north, east]], {padding: [48, 48], animate: false});      // draws at its moveend
  }
  function fitExtent(e) { fit(e[0], e[1], e[2], e[3]); }

  // ---- The canvas layer.
  var Layer = L.Layer.extend({
    onAdd: function (m) {
      this._canvas = L.DomUtil.create('canvas', 'leaflet-zoom-hide');
      m.getPanes().overlayPane.appendChild(this._canvas);
      m.on('moveend', draw);
      draw();                         // the library adds the layer once the first view is set
    },
    onRemove: function (m) { L.DomUtil.remove(this._canvas); m.off('moveend', draw); }
  });
  var layer = new Layer(), canvas = null, ctx = null, frame = null, selected = null, ruler = null;
  var PAD = 0.2;    // of the view on each side, drawn so that a drag shows no empty edge at once

  function toScreen(f, i, j) { return [f.xy[i][2 * j] * frame.s - frame.x, f.xy[i][2 * j + 1] * frame.s - frame.y]; }
  function pathOf(f, close) {
    ctx.beginPath();
    for (var i = 0; i < f.xy.length; i++) {
      var a = f.xy[i], s = frame.s, x = frame.x, y = frame.y;
      ctx.moveTo(a[0] * s - x, a[1] * s - y);
      for (var j = 2; j < a.length; j += 2) ctx.lineTo(a[j] * s - x, a[j + 1] * s - y);
      if (close) ctx.closePath();
    }
  }
  function centre(f) {
    return [(f.box[0] + f.box[2]) / 2 * frame.s - frame.x, (f.box[1] + f.box[3]) / 2 * frame.s - frame.y];
  }
  function colourOf(f) {
    var p = f.p;
    if (f.kind === 'runway') return SURFACE[p.surface] || SURFACE.other;
    return p.colour || STROKE[p['class']] || '#8a8f98';
  }
  function ring(x, y, r, colour, width) {
    ctx.beginPath(); ctx.arc(x, y, r, 0, 2 * Math.PI); ctx.strokeStyle = colour; ctx.lineWidth = width; ctx.stroke();
  }

  // Draws one feature: its shape where it is a pixel across, else a symbol.
  function drawFeature(f, highlight) {
    var k = f.kind, w = (f.box[2] - f.box[0]) * frame.s, h = (f.box[3] - f.box[1]) * frame.s;
    var c = centre(f);
    f.drawn = '';
    if (!highlight && (c[0] + w / 2 < frame.x0 || c[0] - w / 2 > frame.x1 || c[1] + h / 2 < frame.y0 ||
                       c[1] - h / 2 > frame.y1)) return;
    var shape = (!f.point || k === 'farjump') && Math.max(w, h) >= 1;
    f.drawn = shape ? 'shape' : 'symbol';
    if (highlight) { ctx.strokeStyle = '#e00000'; ctx.lineWidth = 3; }
    if (k === 'refpoint') return ring(c[0], c[1], 3.5, highlight ? '#e00000' : '#d35400', highlight ? 3 : 1.2);
    if (k === 'area') {
      var a = (f.p.heading || 0) * Math.PI / 180, sx = Math.sin(a), sy = -Math.cos(a);
      ring(c[0], c[1], 6, highlight ? '#e00000' : '#117a65', highlight ? 3 : 1.5);
      ctx.beginPath(); ctx.moveTo(c[0] + 6 * sx, c[1] + 6 * sy); ctx.lineTo(c[0] + 22 * sx, c[1] + 22 * sy);
      ctx.lineTo(c[0] + 22 * sx - 6 * Math.sin(a - 0.45), c[1] + 22 * sy + 6 * Math.cos(a - 0.45));
      ctx.moveTo(c[0] + 22 * sx, c[1] + 22 * sy);
      ctx.lineTo(c[0] + 22 * sx - 6 * Math.sin(a + 0.45), c[1] + 22 * sy + 6 * Math.cos(a + 0.45));
      ctx.stroke();
      return;
    }
    if (!shape) {
      ctx.fillStyle = highlight ? '#e00000' : colourOf(f);
      var r = highlight ? 4 : k === 'runway' ? 2.5 : 1.5;
      ctx.fillRect(c[0] - r, c[1] - r, 2 * r, 2 * r);
      return;
    }
    if (highlight) {
      if (k === 'farjump') { ctx.beginPath(); ctx.arc(c[0], c[1], w / 2, 0, 2 * Math.PI); } else pathOf(f, f.area);
      ctx.stroke();
      return;
    }
    if (k === 'band') {
      pathOf(f, true); ctx.fillStyle = f.p.index % 2 ? 'rgba(59,110,168,.12)' : 'rgba(59,110,168,.06)'; ctx.fill();
    } else if (k === 'bounds') {
      pathOf(f, true); ctx.strokeStyle = '#b03a2e'; ctx.lineWidth = 1.5; ctx.stroke();
    } else if (k === 'farjump') {
      ctx.beginPath(); ctx.arc(c[0], c[1], Math.max(w, h) / 2, 0, 2 * Math.PI);
      ctx.strokeStyle = 'rgba(125,60,152,.45)'; ctx.lineWidth = 1; ctx.stroke();
    } else if (f.area) {
      pathOf(f, true); ctx.fillStyle = colourOf(f); ctx.fill();
      if (Math.max(w, h) > 6) { ctx.strokeStyle = 'rgba(34,34,34,.6)'; ctx.lineWidth = 0.5; ctx.stroke(); }
    } else {
      pathOf(f, false); ctx.strokeStyle = colourOf(f); ctx.lineWidth = f.p['class'] === 'dots' ? 2.5 : 1.5;
      ctx.stroke();
    }
  }

  // A path of a colour to add one more piece to. A path of many pieces
  // grows slow to add to (12,741 runways in one took 0.7 s), so each path
  // keeps at most 128 and a colour has a list of them.
  function pathFor(bag, colour) {
    var list = bag[colour] || (bag[colour] = []), last = list[list.length - 1];
    if (!last || last.pieces >= 128) { last = new Path2D(); last.pieces = 0; list.push(last); }
    last.pieces += 1;
    return last;
  }
  function paint(bag, how) {
    Object.keys(bag).forEach(function (c) { bag[c].forEach(function (path) { how(c, path); }); });
  }

  // Draws a layer of many elements, its paths gathered by colour so that
  // each colour is filled or stroked at once: a shape where it is a pixel
  // across, else a dot, and one dot at most per cell of 2 by 2 pixels.
  var cells = null;
  function drawLayer(k, list) {
    var s = frame.s, ox = frame.x, oy = frame.y, x1 = frame.x1, y1 = frame.y1, cw = Math.ceil(x1 / 2);
    var fills = {}, strokes = {}, dots = {}, outlines = {}, rings = k === 'refpoint' ? new Uint8Array(cells.length) : null;
    var radius = k === 'runway' ? 2.5 : 1.5;
    for (var i = 0; i < list.length; i++) {
      var f = list[i], b = f.box, left = b[0] * s - ox, right = b[2] * s - ox, top = b[1] * s - oy, bottom = b[3] * s - oy;
      f.drawn = '';
      if (right < 0 || left > x1 || bottom < 0 || top > y1) continue;
      var w = right - left, h = bottom - top, cx = (left + right) / 2, cy = (top + bottom) / 2, path;
      if (k === 'refpoint') {           // a ring; one at most per cell of 4 by 4 pixels
        f.drawn = 'symbol';
        var ring = (cy >> 2) * cw + (cx >> 2);
        if (cx < 0 || cy < 0 || rings[ring]) continue;
        rings[ring] = 1;
        path = pathFor(strokes, '#d35400');
        path.moveTo(cx + 3.5, cy); path.arc(cx, cy, 3.5, 0, 2 * Math.PI);
        continue;
      }
      var colour = k === 'farjump' ? 'rgba(125,60,152,.45)' : colourOf(f);
      if (w < 1 && h < 1 || (f.point && k !== 'farjump')) {
        f.drawn = 'symbol';
        var cell = (cy >> 1) * cw + (cx >> 1);
        if (cx < 0 || cy < 0 || cells[cell]) continue;
        cells[cell] = 1;
        pathFor(dots, k === 'farjump' ? '#7d3c98' : colour).rect(cx - radius, cy - radius, 2 * radius, 2 * radius);
        continue;
      }
      f.drawn = 'shape';
      if (k === 'farjump') {
        path = pathFor(strokes, colour);
        path.moveTo(cx + w / 2, cy); path.arc(cx, cy, w / 2, 0, 2 * Math.PI);
        continue;
      }
      path = pathFor(f.area ? fills : strokes, colour);
      var outline = f.area && k !== 'runway' && (w > 6 || h > 6) ? pathFor(outlines, 'rgba(34,34,34,.6)') : null;
      for (var r = 0; r < f.xy.length; r++) {
        var a = f.xy[r];
        path.moveTo(a[0] * s - ox, a[1] * s - oy);
        for (var j = 2; j < a.length; j += 2) path.lineTo(a[j] * s - ox, a[j + 1] * s - oy);
        if (f.area) path.closePath();
        if (!outline) continue;
        outline.moveTo(a[0] * s - ox, a[1] * s - oy);
        for (j = 2; j < a.length; j += 2) outline.lineTo(a[j] * s - ox, a[j + 1] * s - oy);
        outline.closePath();
      }
    }
    paint(fills, function (c, path) { ctx.fillStyle = c; ctx.fill(path); });
    ctx.lineWidth = 0.5;
    paint(outlines, function (c, path) { ctx.strokeStyle = c; ctx.stroke(path); });
    ctx.lineWidth = k === 'farjump' ? 1 : k === 'refpoint' ? 1.2 : 1.5;
    paint(strokes, function (c, path) { ctx.strokeStyle = c; ctx.stroke(path); });
    paint(dots, function (c, path) { ctx.fillStyle = c; ctx.fill(path); });
  }

  // ---- Labels at their screen size; one that would overlap another is left out.
  var taken = null;
  function free(x0, y0, x1, y1) {
    var cells = [];
    for (var gx = Math.floor(x0 / 64); gx <= Math.floor(x1 / 64); gx++)
      for (var gy = Math.floor(y0 / 64); gy <= Math.floor(y1 / 64); gy++) {
        var key = gx + ',' + gy, list = taken[key] || (taken[key] = []);
        for (var i = 0; i < list.length; i++) {
          var b = list[i];
          if (x0 < b[2] && x1 > b[0] && y0 < b[3] && y1 > b[1]) return false;
        }
        cells.push(list);
      }
    cells.forEach(function (list) { list.push([x0, y0, x1, y1]); });
    return true;
  }
  function label(texts, x, y, anchor) {
    var width = 0, height = 0;
    texts.forEach(function (t) { ctx.font = t.font; width = Math.max(width, ctx.measureText(t.text).width); height += t.size + 2; });
    var x0 = Math.round(anchor === 'middle' ? x - width / 2 : x), y0 = Math.round(anchor === 'middle' ? y - height / 2 : y);
    if (x0 > frame.x1 || y0 > frame.y1 || x0 + width < frame.x0 || y0 + height < frame.y0) return;
    if (!free(x0 - 2, y0 - 1, x0 + width + 2, y0 + height + 1)) return;
    var top = y0;
    texts.forEach(function (t) {
      ctx.font = t.font; ctx.textBaseline = 'top'; ctx.lineWidth = 3; ctx.strokeStyle = 'rgba(255,255,255,.85)';
      var left = Math.round(x0 + (width - ctx.measureText(t.text).width) * (anchor === 'middle' ? 0.5 : 0));
      ctx.strokeText(t.text, left, top);
      ctx.fillStyle = t.colour;
      ctx.fillText(t.text, left, top);
      top += t.size + 2;
    });
  }
  function labels() {
    taken = {};
    if (layers.area) byKind.area.forEach(function (f) {
      if (!f.drawn) return;
      var c = centre(f), texts = [{text: f.p.name, font: 'bold 12px sans-serif', size: 12, colour: '#0b5345'}];
      if (f.p.description) texts.push({text: f.p.description, font: '10px sans-serif', size: 10, colour: '#0b5345'});
      label(texts, c[0] + 9, c[1] + 8, 'start');
    });
    if (layers.runway) byKind.runway.forEach(function (f) {
      if (f.drawn !== 'shape' || !f.p.designators.length) return;
      var ends = runwayEnds(f), dx = ends[1][0] - ends[0][0], dy = ends[1][1] - ends[0][1], d = Math.hypot(dx, dy);
      if (d < 12) return;
      dx /= d; dy /= d;
      f.p.designators.forEach(function (text, i) {
        var e = ends[i], out = i ? 10 : -10;
        label([{text: text, font: '10px sans-serif', size: 10, colour: '#222'}], e[0] + out * dx, e[1] + out * dy, 'middle');
      });
    });
  }
  // The screen points of a runway's near and far ends.
  function runwayEnds(f) {
    if (!f.ends) {                    // the ends in world pixels, worked out once
      var p = f.p, h = p.heading * Math.PI / 180, half = p.length_m / 2, cos = Math.max(Math.cos(p.lat * Math.PI / 180), 0.01);
      var lon = around(p.lon, (f.lbox[0] + f.lbox[2]) / 2);
      f.ends = [-1, 1].map(function (side) {
        return [wx(lon + side * Math.sin(h) * half / (MPD * cos)), wy(p.lat + side * Math.cos(h) * half / MPD)];
      });
    }
    return f.ends.map(function (e) { return [e[0] * frame.s - frame.x, e[1] * frame.s - frame.y]; });
  }
  function around(lon, middle) { return middle + ((((lon - middle) % 360) + 540) % 360) - 180; }

  // Draws every layer that is on into the canvas, which covers the view and a margin.
  function draw() {
    if (!canvas) { canvas = layer._canvas; ctx = canvas.getContext('2d'); }
    var size = map.getSize(), ratio = window.devicePixelRatio || 1;
    var padX = Math.round(size.x * PAD), padY = Math.round(size.y * PAD);
    var width = size.x + 2 * padX, height = size.y + 2 * padY;
    var topLeft = map.containerPointToLayerPoint([-padX, -padY]);
    L.DomUtil.setPosition(canvas, topLeft);
    if (canvas.width !== width * ratio || canvas.height !== height * ratio) {
      canvas.width = width * ratio; canvas.height = height * ratio;
      canvas.style.width = width + 'px'; canvas.style.height = height + 'px';
    }
    var origin = map.getPixelBounds().min, s = 256 * Math.pow(2, map.getZoom());
    frame = {s: s / 256, x: origin.x - padX, y: origin.y - padY, x0: 0, y0: 0, x1: width, y1: height};
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.lineJoin = 'round';
    cells = new Uint8Array(Math.ceil(width / 2) * Math.ceil(height / 2));
    DRAW.forEach(function (k) {
      var list = byKind[k];
      if (!layers[k]) { list.forEach(function (f) { f.drawn = ''; }); return; }
      if (k === 'area' || k === 'band' || k === 'bounds') {
        for (var i = 0; i < list.length; i++) drawFeature(list[i], false);
      } else {
        drawLayer(k, list);
      }
    });
    labels();
    var marks = {}, taken = new Uint8Array(cells.length), cw = Math.ceil(frame.x1 / 2);
    marked.forEach(function (f) {           // problems: a red ring where they are, one per 8 by 8 pixels
      if (!f.drawn) return;
      var c = centre(f), cell = (c[1] >> 3) * cw + (c[0] >> 3);
      if (c[0] < 0 || c[1] < 0 || taken[cell]) return;
      taken[cell] = 1;
      var path = pathFor(marks, '#e00000');
      path.moveTo(c[0] + 9, c[1]); path.arc(c[0], c[1], 9, 0, 2 * Math.PI);
    });
    ctx.lineWidth = 2;
    paint(marks, function (c, path) { ctx.strokeStyle = c; ctx.stroke(path); });
    if (selected && layers[selected.kind]) { var keep = selected.drawn; drawFeature(selected, true); selected.drawn = keep; }
    if (ruler && ruler.points.length) {
      ctx.beginPath();
      ruler.points.forEach(function (ll, i) {
        var x = wx(ll.lng) * frame.s - frame.x, y = wy(ll.lat) * frame.s - frame.y;
        if (i) ctx.lineTo(x, y); else ctx.moveTo(x, y);
      });
      ctx.strokeStyle = '#c0392b'; ctx.lineWidth = 2; ctx.setLineDash([6, 4]); ctx.stroke(); ctx.setLineDash([]);
    }
  }

  // ---- Clicks: the topmost element under the pointer.
  function distanceToSegment(p, a, b) {
    var dx = b[0] - a[0], dy = b[1] - a[1], l = dx * dx + dy * dy;
    var t = l ? Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l)) : 0;
    return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
  }
  function hit(f, p) {
    if (!f.drawn) return false;
    var c = centre(f);
    if (f.kind === 'farjump' && f.drawn === 'shape')
      return Math.abs(Math.hypot(p[0] - c[0], p[1] - c[1]) - (f.box[2] - f.box[0]) * frame.s / 2) <= 4;
    if (f.drawn === 'symbol') return Math.hypot(p[0] - c[0], p[1] - c[1]) <= (f.kind === 'area' ? 8 : 5);
    var inside = false, near = Infinity;
    for (var i = 0; i < f.xy.length; i++) {
      var n = f.xy[i].length / 2;
      for (var j = 0; j < n; j++) {
        var a = toScreen(f, i, j), b = toScreen(f, i, (j + 1) % n);
        if (j + 1 < n || f.area) near = Math.min(near, distanceToSegment(p, a, b));
        if (f.area && (a[1] > p[1]) !== (b[1] > p[1]) && p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
          inside = !inside;
      }
    }
    if (f.kind === 'bounds' || f.kind === 'farjump') return near <= 4;
    return near <= 4 || inside;
  }
  function pick(p) {
    for (var k = DRAW.length - 1; k >= 0; k--) {
      var list = byKind[DRAW[k]];
      if (!layers[DRAW[k]]) continue;
      for (var i = list.length - 1; i >= 0; i--) if (hit(list[i], p)) return list[i];
    }
    return null;
  }
  var info = document.getElementById('info'), lines = document.getElementById('lines');
  function show(f) {
    selected = f;
    info.textContent = '';
    if (!f) { lines.textContent = 'Click a drawn element to see its records.'; draw(); return; }
    var table = document.createElement('table');
    Object.keys(f.p).forEach(function (key) {
      if (key === 'lines') return;
      var row = table.insertRow();
      row.insertCell().textContent = key;
      row.insertCell().textContent = Array.isArray(f.p[key]) ? f.p[key].join(' ') : String(f.p[key]);
    });
    f.problems.forEach(function (text) {
      var row = table.insertRow();
      row.insertCell().textContent = 'problem';
      row.insertCell().textContent = text;
    });
    info.appendChild(table);
    lines.textContent = f.p.kind + ' at ' + f.p.offset + '\n\n' + (f.p.lines || '');
    draw();
  }
  map.on('click', function (e) {
    if (ruler) { ruler.points.push(e.latlng); measure(); draw(); return; }
    show(pick([e.containerPoint.x - frame.x0 + Math.round(map.getSize().x * PAD),
               e.containerPoint.y + Math.round(map.getSize().y * PAD)]));
  });

  // ---- Pointer readout and ruler.
  function dms(value, positive, negative) {
    var a = Math.abs(value), d = Math.floor(a), m = Math.floor((a - d) * 60), s = ((a - d) * 60 - m) * 60;
    return d + '\u00b0' + (m < 10 ? '0' : '') + m + '\u2032' + (s < 10 ? '0' : '') + s.toFixed(2) + '\u2033' +
           (value < 0 ? negative : positive);
  }
  var pointer = document.getElementById('pointer');
  map.on('mousemove', function (e) {
    var lon = around(e.latlng.lng, 0);
    pointer.textContent = e.latlng.lat.toFixed(6) + ' ' + lon.toFixed(6) + '  ' + dms(e.latlng.lat, 'N', 'S') + ' ' +
                          dms(lon, 'E', 'W');
  });
  var measured = document.getElementById('measure');
  function measure() {
    var metres = 0;
    for (var i = 1; i < ruler.points.length; i++) metres += map.distance(ruler.points[i - 1], ruler.points[i]);
    measured.textContent = ruler.points.length < 2 ? 'Ruler: click the points to measure' :
      'Ruler: ' + metres.toFixed(1) + ' m, ' + (metres / 0.3048).toFixed(0) + ' ft';
  }
  document.getElementById('ruler').addEventListener('click', function () {
    ruler = ruler ? null : {points: []};
    map.getContainer().classList.toggle('ruling', !!ruler);
    if (ruler) measure(); else measured.textContent = '';
    draw();
  });
  document.getElementById('fit-all').addEventListener('click', function () { fitExtent(all); });
  document.getElementById('fit-placed').addEventListener('click', function () { fitExtent(placed || all); });

  // ---- Layer switches and counts.
  document.querySelectorAll('#layers input').forEach(function (input) {
    var k = input.getAttribute('data-layer');
    input.checked = layers[k];
    input.addEventListener('change', function () { layers[k] = input.checked; draw(); });
  });
  document.querySelectorAll('[data-count]').forEach(function (span) {
    span.textContent = '(' + byKind[span.getAttribute('data-count')].length + ')';
  });

  // ---- The list to go to: areas, runways, reference points.
  var jumps = [];
  byKind.area.forEach(function (f) { jumps.push({f: f, text: 'area ' + f.p.name}); });
  byKind.runway.forEach(function (f) { jumps.push({f: f, text: 'runway ' + f.p.designators.join('/') + ' at ' + f.p.offset}); });
  byKind.refpoint.forEach(function (f) { jumps.push({f: f, text: 'reference point at ' + f.p.offset}); });
  var list = document.getElementById('jumps'), search = document.getElementById('search');
  function goTo(f) {
    var own = f.kind === 'refpoint' ? extent(features.filter(function (g) { return g.p.refpoint === f.p.offset; }).concat([f])) : f.lbox;
    fitExtent(own);
    show(f);
  }
  function listJumps() {
    var words = search.value.toLowerCase(), shown = 0;
    list.textContent = '';
    for (var i = 0; i < jumps.length && shown < 200; i++) {
      if (words && jumps[i].text.toLowerCase().indexOf(words) < 0) continue;
      var item = document.createElement('li');
      item.textContent = jumps[i].text;
      item.addEventListener('click', goTo.bind(null, jumps[i].f));
      list.appendChild(item);
      shown += 1;
    }
  }
  search.addEventListener('input', listJumps);

  // ---- Problems the map finds, listed and marked on their elements.
  var problems = document.getElementById('problems');
  function problem(f, text) {
    var item = document.createElement('li');
    item.textContent = f.p.kind + ' at ' + f.p.offset + ': ' + text;
    item.addEventListener('click', goTo.bind(null, f));
    problems.appendChild(item);
  }
  var marked = features.filter(function (f) { return f.p.problems; }), listed = 0;
  marked.forEach(function (f) {
    f.p.problems.forEach(function (text) { if (listed++ < 200) problem(f, text); });
  });
  if (listed > 200) {
    var more = document.createElement('li');
    more.textContent = (listed - 200) + ' more, ' + listed + ' in all: vistacmap.features() gives each';
    problems.appendChild(more);
  }
  if (!problems.firstChild) problems.innerHTML = '<li style="color:#555">none found</li>';

  // ---- The script API.
  function inView(f) {
    var b = map.getBounds(), middle = map.getCenter().lng;
    var west = around((f.lbox[0] + f.lbox[2]) / 2, middle) - (f.lbox[2] - f.lbox[0]) / 2;
    return f.lbox[3] >= b.getSouth() && f.lbox[1] <= b.getNorth() && west + (f.lbox[2] - f.lbox[0]) >= b.getWest() &&
           west <= b.getEast();
  }
  window.vistacmap = {
    ready: false,
    view: function () {
      var c = map.getCenter(), b = map.getBounds();
      return {center: [c.lng, c.lat], zoom: map.getZoom(), extent: [b.getWest(), b.getSouth(), b.getEast(), b.getNorth()]};
    },
    fit: fit,
    project: function (lon, lat) {
      var p = map.latLngToContainerPoint([lat, around(lon, map.getCenter().lng)]), r = map.getContainer().getBoundingClientRect();
      return [p.x + r.left, p.y + r.top];
    },
    features: function (kind) {
      return (kind ? byKind[kind] || [] : features).map(function (f) {
        var out = {};
        Object.keys(f.p).forEach(function (key) { out[key] = f.p[key]; });
        out.visible = layers[f.kind] && !!f.drawn && inView(f);
        out.drawn = f.drawn;
        out.bbox = f.lbox.slice();
        out.problems = f.problems.slice();
        return out;
      });
    },
    layers: function () { var out = {}; KINDS.forEach(function (k) { out[k] = layers[k]; }); return out; },
    setLayer: function (kind, on) {
      layers[kind] = !!on;
      var input = document.querySelector('[data-layer="' + kind + '"]');
      if (input) input.checked = !!on;
      draw();
    }
  };

  layer.addTo(map);
  fitExtent(placed || all);
  listJumps();
  requestAnimationFrame(function () {
    requestAnimationFrame(function () {
      window.vistacmap.ready = true;
      document.documentElement.setAttribute('data-ready', '1');
    });
  });
})();
)js";

}  // namespace vmap
