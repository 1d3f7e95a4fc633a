// The program's calls into the page (page.h), handed to the page script's
// object Module.page.
mergeInto(LibraryManager.library, {
  page_console_open: function (w, h, windowed, bits16, title) {
    Module.page.consoleOpen(w, h, !!windowed, !!bits16, UTF8ToString(title));
  },
  page_console_show: function (rgba, w, h) {
    Module.page.consoleShow(HEAPU8.subarray(rgba, rgba + w * h * 4), w, h);
  },
  page_key_pending: function () {
    return Module.page.keyPending() ? 1 : 0;
  },
  page_console_close: function () {
    Module.page.consoleClose();
  },
  page_message_box: function (text, caption) {
    Module.page.messageBox(UTF8ToString(text), UTF8ToString(caption));
  },
  page_dialog_set_check: function (id, checked) {
    Module.page.dialogSetCheck(id, !!checked);
  },
  page_dialog_get_check: function (id) {
    return Module.page.dialogGetCheck(id) ? 1 : 0;
  },
  page_dialog_set_text: function (id, text) {
    Module.page.dialogSetText(id, UTF8ToString(text));
  },
  page_dialog_end: function (result) {
    Module.page.dialogEnd(result);
  },
  page_audio_available: function () {
    return Module.page.audioAvailable() ? 1 : 0;
  },
  page_audio_push: function (samples, frames) {
    Module.page.audioPush(HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames));
  },
  page_audio_play: function (on) {
    Module.page.audioPlay(!!on);
  },
  page_notice: function (text) {
    Module.page.notice(UTF8ToString(text));
  },
  page_sync_latency: function (ms) {
    Module.page.syncLatency(ms);
  },
  page_snapshot: function (rgba, w, h, name) {
    Module.page.snapshot(HEAPU8.slice(rgba, rgba + w * h * 4), w, h, UTF8ToString(name));
  },
});
