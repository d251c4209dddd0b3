// The image files that the page exports, made as kovrast's image library
// makes them, byte for byte (lib/imageio/png_file.cpp, gif_file.cpp):
//
// indexedPng: an 8-bit indexed PNG as libpng writes it for a kovrast-batch
//   export: signature, IHDR, PLTE of 256 colours, tRNS making index 0
//   transparent, the image data in IDAT chunks of libpng's 8192-byte buffer,
//   IEND. Rows unfiltered (filter byte 0), deflated at zlib's fastest level
//   by pako (a port of zlib's deflate that gives zlib's bytes) with the
//   window that libpng chooses for an image that small, and the zlib header's
//   window field lowered as libpng lowers it.
// gifAnimation: the looping GIF89a of one direction as giflib writes it: a
//   screen of the frames' size with the 256 colours, the NETSCAPE2.0 loop,
//   then each frame with its graphic control (restore to background, the
//   delay, index 0 transparent) and LZW data in giflib's order of codes.

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; ++i) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

// Bytes appended to a growing list, joined once at the end.
class ByteList {
  constructor() { this.parts = []; this.length = 0; }
  push(bytes) { this.parts.push(bytes); this.length += bytes.length; }
  bytes(...values) { this.push(Uint8Array.from(values)); }
  u16le(v) { this.bytes(v & 0xff, (v >> 8) & 0xff); }
  u32be(v) { this.bytes((v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff); }
  join() {
    const out = new Uint8Array(this.length);
    let at = 0;
    for (const p of this.parts) { out.set(p, at); at += p.length; }
    return out;
  }
}

const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const PNG_ZBUF_SIZE = 8192;  // libpng's compression buffer: one IDAT chunk each time it fills

function pngChunk(out, type, data) {
  const name = Uint8Array.from(type, (c) => c.charCodeAt(0));
  out.u32be(data.length);
  out.push(name);
  out.push(data);
  out.u32be((crc32(data, crc32(name)) ^ 0xffffffff) >>> 0);
}

// libpng's window for `size` bytes of image data: the smallest that still
// holds them and zlib's 262 bytes of look-ahead, for images up to 16 KiB.
function pngWindowBits(size) {
  let bits = 15;
  if (size <= 16384) {
    let half = 1 << (bits - 1);
    while (size + 262 <= half) { half >>= 1; --bits; }
  }
  return bits;
}

// libpng's rewrite of the zlib header of a small image: the window field
// lowered to the smallest that covers `size` bytes, the check bits made anew.
function pngOptimizeCmf(data, size) {
  if (size > 16384) return;
  let cmf = data[0];
  if ((cmf & 0x0f) !== 8 || (cmf & 0xf0) > 0x70) return;
  let cinfo = cmf >> 4;
  let half = 1 << (cinfo + 7);
  if (size > half) return;
  do { half >>= 1; --cinfo; } while (cinfo > 0 && size <= half);
  cmf = (cmf & 0x0f) | (cinfo << 4);
  data[0] = cmf;
  let flg = data[1] & 0xe0;
  flg += 0x1f - (((cmf << 8) + flg) % 0x1f);
  data[1] = flg;
}

// pixels: width x height indexes, rows top first; rgb: 768 bytes, r g b per index.
function indexedPng(width, height, pixels, rgb) {
  const rowBytes = width + 1;
  const size = height * rowBytes;
  const raw = new Uint8Array(size);
  for (let y = 0; y < height; ++y) raw.set(pixels.subarray(y * width, (y + 1) * width), y * rowBytes + 1);
  const z = pako.deflate(raw, { level: 1, windowBits: pngWindowBits(size), memLevel: 8, strategy: 0 });
  pngOptimizeCmf(z, size);

  const out = new ByteList();
  out.push(Uint8Array.from(PNG_SIGNATURE));
  const ihdr = new ByteList();
  ihdr.u32be(width);
  ihdr.u32be(height);
  ihdr.bytes(8, 3, 0, 0, 0);  // 8 bits, palette, deflate, filter method 0, no interlace
  pngChunk(out, 'IHDR', ihdr.join());
  pngChunk(out, 'PLTE', rgb.subarray(0, 768));
  pngChunk(out, 'tRNS', Uint8Array.of(0));
  for (let at = 0; at < z.length; at += PNG_ZBUF_SIZE) pngChunk(out, 'IDAT', z.subarray(at, at + PNG_ZBUF_SIZE));
  pngChunk(out, 'IEND', new Uint8Array(0));
  return out.join();
}

// giflib's LZW coder of one image: 8-bit codes, clear at start and whenever
// the table reaches 4095, the code width raised as giflib raises it.
class GifLzw {
  constructor(out) {
    this.out = out;
    this.block = new Uint8Array(256);  // [count, up to 255 bytes]
    this.count = 0;
    this.clear = 256;
    this.eof = 257;
    this.reset();
    this.shift = 0;
    this.dword = 0;
    this.current = -1;
    out.bytes(8);  // the code size
    this.code(this.clear);
  }
  reset() {
    this.running = this.eof + 1;
    this.bits = 9;
    this.max = 1 << this.bits;
    this.table = new Map();
  }
  byte(b) {
    this.block[1 + this.count++] = b;
    if (this.count === 255) this.flushBlock();
  }
  flushBlock() {
    if (this.count === 0) return;
    this.block[0] = this.count;
    this.out.push(this.block.slice(0, this.count + 1));
    this.count = 0;
  }
  code(c) {
    this.dword += c * 2 ** this.shift;
    this.shift += this.bits;
    while (this.shift >= 8) {
      this.byte(this.dword % 256);
      this.dword = Math.floor(this.dword / 256);
      this.shift -= 8;
    }
    if (this.running >= this.max && c <= 4095) this.max = 1 << ++this.bits;
  }
  pixels(p) {
    let i = 0;
    if (this.current < 0) this.current = p[i++];
    for (; i < p.length; ++i) {
      const key = this.current * 256 + p[i];
      const found = this.table.get(key);
      if (found !== undefined) { this.current = found; continue; }
      this.code(this.current);
      this.current = p[i];
      if (this.running >= 4095) {
        this.code(this.clear);
        this.reset();
      } else {
        this.table.set(key, this.running++);
      }
    }
  }
  finish() {
    this.code(this.current);
    this.code(this.eof);
    while (this.shift > 0) {
      this.byte(this.dword % 256);
      this.dword = Math.floor(this.dword / 256);
      this.shift -= 8;
    }
    this.shift = 0;
    this.flushBlock();
    this.out.bytes(0);  // the end of the image's blocks
  }
}

// frames: arrays of width x height indexes; delayCs: hundredths of a second.
function gifAnimation(width, height, frames, rgb, delayCs) {
  const out = new ByteList();
  out.push(Uint8Array.from('GIF89a', (c) => c.charCodeAt(0)));
  out.u16le(width);
  out.u16le(height);
  out.bytes(0xf7, 0, 0);  // a global map of 256 colours of 8 bits; background 0; no aspect
  out.push(rgb.subarray(0, 768));
  out.bytes(0x21, 0xff, 11);
  out.push(Uint8Array.from('NETSCAPE2.0', (c) => c.charCodeAt(0)));
  out.bytes(3, 1, 0, 0, 0);
  for (const pixels of frames) {
    out.bytes(0x21, 0xf9, 4, 0x09, delayCs & 0xff, (delayCs >> 8) & 0xff, 0, 0);
    out.bytes(0x2c);
    out.u16le(0);
    out.u16le(0);
    out.u16le(width);
    out.u16le(height);
    out.bytes(0);
    const lzw = new GifLzw(out);
    lzw.pixels(pixels);
    lzw.finish();
  }
  out.bytes(0x3b);
  return out.join();
}
