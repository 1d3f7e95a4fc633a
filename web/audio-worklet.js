// Plays what the page sends: interleaved 16-bit stereo chunks at the
// context's rate (44100 Hz), in order, silence when there is nothing queued
// or play is off. Reports how many frames it has played, at which context
// time, and the loudest sample since the last report.
class TamblinPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0; // frames of queue[0] already played
    this.played = 0;
    this.on = false;
    this.peak = 0;
    this.blocks = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.type === 'chunk') this.queue.push(m.samples);
      else if (m.type === 'play') this.on = m.on;
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const n = left.length;
    let i = 0;
    while (this.on && i < n && this.queue.length) {
      const chunk = this.queue[0];
      const frames = chunk.length >> 1;
      const take = Math.min(n - i, frames - this.offset);
      for (let k = 0; k < take; k++, i++) {
        const j = 2 * (this.offset + k);
        left[i] = chunk[j] / 32768;
        right[i] = chunk[j + 1] / 32768;
        const a = Math.abs(left[i]);
        if (a > this.peak) this.peak = a;
      }
      this.offset += take;
      if (this.offset === frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.played += i;
    if (++this.blocks % 8 === 0) {
      this.port.postMessage({ played: this.played, time: currentTime + n / sampleRate, peak: this.peak });
      this.peak = 0;
    }
    return true;
  }
}
registerProcessor('tamblin-player', TamblinPlayer);
