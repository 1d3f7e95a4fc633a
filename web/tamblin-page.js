// The page's glue: fetches the program and its content with progress, turns
// the query into the command line, and connects the browser's canvas, Web
// Audio, form and timers to the program's calls (page.h). The show itself is
// the program's: this script only schedules its turns.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const query = new URLSearchParams(location.search);
  const setState = (s) => { document.body.dataset.state = s; };
  const rate = 44100;
  let M = null; // the program (emscripten's Module)
  const stderr = [];

  // ---- the command line from the query
  const args = [];
  if (query.has('mode')) args.push('--mode', query.get('mode'));
  if (query.get('music') === '0') args.push('--no-music');
  if (query.has('render')) args.push('--render', query.get('render'));
  if (query.has('until')) args.push('--until', query.get('until'));
  for (const value of query.getAll('snapshot'))
    for (const pos of value.split(',')) if (pos) args.push('--snapshot', pos + ':' + pos);
  const tracePath = '/trace.tsv';
  if (query.get('trace') === '1') args.push('--trace', tracePath);

  function status(text) {
    $('status').textContent = text;
    $('status').hidden = !text;
  }

  function ended(text) {
    stopTraceBatches();
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    if (audio.ctx) audio.ctx.close().catch(() => {});
    $('stage').hidden = true;
    $('card').hidden = true;
    status(text || 'The show has ended.');
    setState('ended');
  }

  // Whatever the program throws ends the show with a word in the page, never
  // a page that just stops.
  function guard(fn) {
    return (...a) => {
      try {
        return fn(...a);
      } catch (e) {
        console.error('tamblin:', e);
        ended('The program stopped (' + (e && e.message ? e.message : e) + ').');
        return undefined;
      }
    };
  }

  // ---- the trace, appended to <pre id="trace"> in batches
  let traceRead = 0;
  let traceTimer = 0;
  function readTrace() {
    if (!M || !query.has('trace')) return;
    M._web_flush();
    let size = 0;
    try { size = M.FS.stat(tracePath).size; } catch (e) { return; }
    if (size <= traceRead) return;
    const stream = M.FS.open(tracePath, 'r');
    const bytes = new Uint8Array(size - traceRead);
    M.FS.read(stream, bytes, 0, bytes.length, traceRead);
    M.FS.close(stream);
    traceRead = size;
    $('trace').append(document.createTextNode(new TextDecoder().decode(bytes)));
  }
  function startTraceBatches() { if (!traceTimer) traceTimer = setInterval(readTrace, 500); }
  function stopTraceBatches() { clearInterval(traceTimer); traceTimer = 0; readTrace(); }

  // ---- sound: our worklet fed with what the program renders
  const audio = { ctx: null, node: null, ok: false, played: 0, time: 0, peak: 0, heard: 0, sent: 0,
                  playing: false, base: 0, since: 0 };
  async function startAudio() {
    try {
      audio.ctx = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
      const resumed = audio.ctx.resume();
      await audio.ctx.audioWorklet.addModule('audio-worklet.js');
      audio.node = new AudioWorkletNode(audio.ctx, 'tamblin-player',
        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      audio.node.port.onmessage = (event) => {
        audio.played = event.data.played;
        audio.time = event.data.time;
        audio.peak = Math.max(audio.peak, event.data.peak);
      };
      audio.node.connect(audio.ctx.destination);
      await Promise.race([resumed, new Promise((r) => setTimeout(r, 1500))]);
      audio.ok = audio.ctx.state === 'running';
    } catch (e) {
      console.error('tamblin: no sound:', e);
      audio.ok = false;
    }
  }
  // Stereo frames heard so far: by the audio clock less the output latency,
  // never beyond what was sent nor back; or the page's clock without sound.
  function heardFrames() {
    if (!audio.ok) {
      const run = audio.playing ? (performance.now() - audio.since) * rate / 1000 : 0;
      return audio.base + run;
    }
    const latency = (audio.ctx.outputLatency || 0) + (audio.ctx.baseLatency || 0);
    let heard = audio.played + (audio.ctx.currentTime - audio.time - latency) * rate;
    heard = Math.min(heard, audio.played + 0.1 * rate, audio.sent);
    audio.heard = Math.max(audio.heard, heard);
    return audio.heard;
  }

  // ---- the program's calls (page.h)
  const page = {
    key: false,
    fullscreen: false,
    width: 400,
    height: 300,
    windowed: true,
    syncLatencies: [],
    consoleOpen(w, h, windowed, bits16, title) {
      const c = $('screen');
      c.width = w;
      c.height = h;
      page.width = w;
      page.height = h;
      page.windowed = windowed;
      page.ctx = c.getContext('2d', { alpha: false });
      page.ctx.imageSmoothingEnabled = false;
      page.image = page.ctx.createImageData(w, h);
      document.title = title;
      status('');
      $('stage').hidden = false;
      fit();
    },
    consoleShow(rgba, w, h) {
      page.image.data.set(rgba);
      page.ctx.putImageData(page.image, 0, 0);
    },
    keyPending() { return page.key; },
    consoleClose() { $('stage').hidden = true; },
    messageBox(text, caption) {
      const box = $('message');
      box.querySelector('.caption').textContent = caption;
      box.querySelector('p').textContent = text;
      box.hidden = false;
      box.querySelector('button').onclick = () => { box.hidden = true; };
    },
    dialogSetCheck(id, on) { const e = controlById(id); if (e) e.checked = on; },
    dialogGetCheck(id) { const e = controlById(id); return !!(e && e.checked); },
    dialogSetText(id, text) { const e = controlById(id); if (e) e.value = text; },
    dialogEnd(result) { page.dialogResult = result; },
    audioAvailable() { return audio.ok; },
    audioPush(samples) {
      const copy = samples.slice();
      audio.sent += copy.length / 2;
      audio.node.port.postMessage({ type: 'chunk', samples: copy }, [copy.buffer]);
    },
    audioPlay(on) {
      if (on === audio.playing) return;
      if (!audio.ok) {
        if (on) audio.since = performance.now();
        else audio.base += (performance.now() - audio.since) * rate / 1000;
      } else {
        audio.node.port.postMessage({ type: 'play', on });
      }
      audio.playing = on;
    },
    notice(text) { $('notice').textContent = text; $('notice').hidden = false; },
    syncLatency(ms) { page.syncLatencies.push(ms); },
    snapshot(rgba, w, h, name) {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const g = c.getContext('2d');
      const image = g.createImageData(w, h);
      image.data.set(rgba);
      g.putImageData(image, 0, 0);
      const img = document.createElement('img');
      img.className = 'snapshot';
      img.dataset.pos = name;
      img.src = c.toDataURL('image/png');
      $('snapshots').append(img);
    },
  };
  // For the tests and the curious.
  window.tamblin = { page, audio };

  // The picture: whole device pixels per console pixel in full screen (black
  // around), scaled to fit the page in a window; never smoothed.
  function fit() {
    const c = $('screen');
    const dpr = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = window.innerHeight;
    if (page.fullscreen || !page.windowed) {
      // Size and place in whole device pixels, so every console pixel is the same block.
      const factor = Math.max(1, Math.floor(Math.min(w * dpr / page.width, h * dpr / page.height)));
      const left = Math.max(0, Math.floor((w * dpr - page.width * factor) / 2));
      const top = Math.max(0, Math.floor((h * dpr - page.height * factor) / 2));
      Object.assign(c.style, { position: 'absolute', left: left / dpr + 'px', top: top / dpr + 'px',
                               width: page.width * factor / dpr + 'px', height: page.height * factor / dpr + 'px' });
    } else {
      const s = Math.min(w / page.width, h / page.height);
      Object.assign(c.style, { position: 'static', width: page.width * s + 'px', height: page.height * s + 'px' });
    }
  }
  window.addEventListener('resize', fit);

  // Any key, a click on the picture, or leaving full screen ends the show.
  document.addEventListener('keydown', (e) => {
    if (document.body.dataset.state === 'running') { page.key = true; e.preventDefault(); }
  });
  $('stage').addEventListener('click', () => {
    if (document.body.dataset.state === 'running') page.key = true;
  });
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement) return;
    if (page.fullscreen && document.body.dataset.state === 'running') page.key = true;
    page.fullscreen = false;
    fit();
  });

  // ---- the setup dialog, built from the program's template
  const dialogControls = new Map();
  function controlById(id) { return dialogControls.get(id); }
  function buildDialog() {
    const t = JSON.parse(M.UTF8ToString(M._web_dialog_template()));
    const box = $('dialog');
    box.replaceChildren();
    const caption = document.createElement('div');
    caption.className = 'caption';
    caption.textContent = t.caption;
    const body = document.createElement('form');
    body.className = 'body';
    // Dialog units of an 8-point sans serif: 4 per average character width, 8 per line.
    const ux = 1.5, uy = 1.625;
    body.style.width = t.width * ux + 'px';
    body.style.height = t.height * uy + 'px';
    for (const c of t.controls) {
      let el, input;
      if (c.kind === 'radio' || c.kind === 'check') {
        el = document.createElement('label');
        input = document.createElement('input');
        input.type = c.kind === 'radio' ? 'radio' : 'checkbox';
        if (c.kind === 'radio') input.name = 'mode';
        el.append(input, document.createTextNode(c.text));
      } else if (c.kind === 'edit') {
        el = input = document.createElement('input');
        input.type = 'text';
        input.readOnly = c.readonly;
        input.value = c.text;
      } else {
        el = input = document.createElement('button');
        input.type = 'button';
        input.textContent = c.text;
        input.addEventListener('click', () => command(c.id));
      }
      input.tabIndex = c.tabstop ? 0 : -1;
      input.dataset.id = c.id;
      if (c.kind === 'default_button') input.classList.add('default');
      Object.assign(el.style, { left: c.x * ux + 'px', top: c.y * uy + 'px', width: c.width * ux + 'px',
                                height: c.height * uy + 'px' });
      dialogControls.set(c.id, input);
      body.append(el);
    }
    // Enter presses the focused push button or else the default one; Escape is Cancel.
    body.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        const f = document.activeElement;
        if (f && f.tagName === 'BUTTON' && body.contains(f)) f.click();
        else command(t.controls.find((c) => c.kind === 'default_button').id);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        command(2);
      } else if (e.key === 'Tab') {
        // Tab goes round the dialog's stops, as in a dialog window.
        const stops = [...body.querySelectorAll('[tabindex="0"]')];
        const at = stops.indexOf(document.activeElement);
        const to = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at + 1) % stops.length;
        e.preventDefault();
        stops[to].focus();
      }
    });
    body.addEventListener('submit', (e) => e.preventDefault());
    box.append(caption, body);
    box.hidden = false;
    M._web_dialog_init();
    const first = body.querySelector('[tabindex="0"]');
    if (first) first.focus();
    status('');
    setState('dialog');
  }
  const command = guard(function (id) {
    page.dialogResult = undefined;
    M._web_dialog_command(id);
    if (page.dialogResult === undefined) return;
    $('dialog').hidden = true;
    if (!M._web_dialog_apply(page.dialogResult)) ended();
    else start();
  });

  // ---- the live show
  // Called from a user gesture when sound or full screen needs one.
  function start() {
    startShow().catch((e) => ended('The program stopped (' + (e && e.message ? e.message : e) + ').'));
  }
  async function startShow() {
    if (M._web_fullscreen() && $('stage').requestFullscreen) {
      page.fullscreen = true;
      $('stage').hidden = false;
      $('stage').requestFullscreen({ navigationUI: 'hide' }).catch(() => { page.fullscreen = false; fit(); });
    }
    if (M._web_wants_sound()) await startAudio();
    setState('running');
    if (!M._web_show_open()) { ended(); return; }
    startTraceBatches();
    // Lets the loading screen be seen before the pictures are unpacked.
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    M._web_show_play();
    pump();
    turn();
  }

  function pump() {
    // A stall of the page must not starve the sound; while hidden the page
    // gets a timer about once a second.
    const ahead = (document.hidden ? 3 : 0.3) * rate;
    M._web_music_pump(heardFrames(), ahead);
  }

  // A turn: compose and present now, finish once 34 ms have passed since
  // its mark (a timer, then a short poll of the clock for the last few
  // milliseconds), then the syncs heard by then, then the next turn.
  const turn = guard(function () {
    if (!M._web_turn_start()) { ended(); return; }
    wait();
  });
  const channel = new MessageChannel();
  channel.port1.onmessage = () => wait();
  const wait = guard(function () {
    // A timer may come a few milliseconds late on a busy machine: it is set
    // short of the mark and the rest is polled.
    const left = M._web_turn_wait();
    if (left > 4) { setTimeout(wait, left - 4); return; }
    const until = performance.now() + 8;
    while (M._web_turn_wait() > 0 && performance.now() < until) { /* the last millisecond */ }
    if (M._web_turn_wait() > 0) { channel.port2.postMessage(0); return; }
    M._web_turn_finish();
    pump();
    turn();
  });

  // ---- the offline rendering, a few frames per task
  function render() {
    setState('running');
    status('rendering');
    if (!M._web_render_begin()) { ended('The rendering failed: ' + stderr.join(' ')); return; }
    startTraceBatches();
    const step = guard(() => {
      const t0 = performance.now();
      while (performance.now() - t0 < 50) {
        if (!M._web_render_step(8)) {
          const code = M._web_render_end();
          document.body.dataset.exitCode = code;
          ended(code === 0 ? 'The rendering has ended.' : 'The rendering failed: ' + stderr.join(' '));
          return;
        }
      }
      channel2.port2.postMessage(0);
    });
    const channel2 = new MessageChannel();
    channel2.port1.onmessage = step;
    step();
  }

  // ---- loading
  const loaded = { bytes: 0 };
  async function fetchBytes(url, optional) {
    const response = await fetch(url);
    if (!response.ok) {
      if (optional) return null;
      throw new Error(url + ': ' + response.status);
    }
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      size += value.length;
      loaded.bytes += value.length;
      status('loading: ' + Math.round(loaded.bytes / 1024) + ' KB');
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }

  async function main() {
    setState('loading');
    let wasm, music, pictures;
    try {
      [wasm, music, pictures] = await Promise.all([
        fetchBytes('tamblin.wasm', false), fetchBytes('stupid.it', true), fetchBytes('kwelm', true)]);
    } catch (e) {
      ended('The page could not load the program (' + e.message + ').');
      return;
    }
    await new Promise((resolve, reject) => {
      window.Module = {
        wasmBinary: wasm,
        page,
        print: (s) => console.log(s),
        // The renderer's progress line (redrawn with carriage returns) is for terminals.
        printErr: (s) => { if (!s.startsWith('\r')) { console.error(s); stderr.push(s); } },
        onRuntimeInitialized: resolve,
        onAbort: (what) => { reject(new Error('the program stopped: ' + what)); },
      };
      const script = document.createElement('script');
      script.src = 'tamblin.js';
      script.onerror = () => reject(new Error('tamblin.js'));
      document.body.append(script);
    }).catch((e) => { ended('The page could not start the program (' + e.message + ').'); });
    if (document.body.dataset.state === 'ended') return;
    M = window.Module;
    M.onAbort = (what) => ended('The program stopped (' + what + ').');
    if (music) M.FS.writeFile('/stupid.it', music);
    if (pictures) M.FS.writeFile('/kwelm', pictures);

    const argBytes = args.join('\n');
    const len = argBytes.length * 4 + 1;
    const ptr = M._malloc(len);
    M.stringToUTF8(argBytes, ptr, len);
    const next = guard(() => M._web_begin(ptr))();
    if (next === undefined) return;
    M._free(ptr);
    // What web_begin returned, by the names the program gives them.
    const Begin = JSON.parse(M.UTF8ToString(M._web_begin_outcomes()));
    if (next === Begin.ended) {
      readTrace();
      ended(stderr.length ? stderr.join('\n') : 'The show has ended.');
      return;
    }
    if (next === Begin.render) { render(); return; }
    if (next === Begin.dialog) { buildDialog(); return; }
    // Begin.play: sound and full screen start only from a gesture of the viewer.
    if (M._web_wants_sound() || M._web_fullscreen()) {
      status('');
      $('card').hidden = false;
      setState('dialog');
      $('card').addEventListener('click', () => { $('card').hidden = true; start(); }, { once: true });
    } else {
      start();
    }
  }
  main().catch((e) => ended('The program stopped (' + (e && e.message ? e.message : e) + ').'));
})();
