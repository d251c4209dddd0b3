// kovrast's .aseprite sprites read by npm's ase-parser, a reader of the
// editor's format that nobody here wrote, and compared with what kovrast's PCX
// frames hold. Arguments: pairs of a sprite and its expected.json, which
// gives the canvas, the frame delay, the tags, the palette (act1.dat's
// colours) and each frame as the canvas's palette indexes (base64), the PCX
// frame placed at its direction box. Prints what differs; exit status 1 if
// anything does.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const Aseprite = createRequire(import.meta.url)('ase-parser');
const problems = [];

function check(sprite, expected) {
  const want = JSON.parse(readFileSync(expected, 'utf8'));
  const ase = new Aseprite(readFileSync(sprite), sprite);
  ase.parse();
  const fail = (what) => problems.push(`${sprite}: ${what}`);
  const same = (what, got, exp) => {
    if (JSON.stringify(got) !== JSON.stringify(exp)) fail(`${what}: ${JSON.stringify(got)}, not ${JSON.stringify(exp)}`);
  };
  same('colour depth', ase.colorDepth, 8);
  same('transparent index', ase.paletteIndex, 0);
  same('canvas', [ase.width, ase.height], [want.width, want.height]);
  same('frames', ase.numFrames, want.frames.length);
  same('palette', ase.palette.colors.map((c) => [c.red, c.green, c.blue]), want.palette);
  same('tags', ase.tags.map((t) => [t.name, t.from, t.to, t.animDirection]), want.tags);
  same('layers', ase.layers.map((l) => [l.name, l.type, l.blendMode, l.opacity, l.flags.visible]),
    [['frames', 0, 0, 255, true]]);
  const origin = ase.slices.find((s) => s.name === 'origin');
  if (!origin) fail('no origin slice');
  else same('origin', [origin.keys[0].x + origin.keys[0].pivot.x, origin.keys[0].y + origin.keys[0].pivot.y],
    want.origin);
  ase.frames.forEach((frame, f) => {
    same(`frame ${f} duration`, frame.frameDuration, want.delay);
    const canvas = new Uint8Array(ase.width * ase.height);
    for (const cel of frame.cels) {
      if (cel.layerIndex !== 0) fail(`frame ${f}: a cel of layer ${cel.layerIndex}`);
      if (cel.opacity !== 255) fail(`frame ${f}: a cel of opacity ${cel.opacity}`);
      if (cel.rawCelData.length !== cel.w * cel.h) fail(`frame ${f}: ${cel.rawCelData.length} bytes of cel`);
      for (let y = 0; y < cel.h; ++y)
        for (let x = 0; x < cel.w; ++x) {
          const cx = cel.xpos + x, cy = cel.ypos + y;
          if (cx < 0 || cy < 0 || cx >= ase.width || cy >= ase.height) {
            fail(`frame ${f}: a cel pixel off the canvas at (${cx}, ${cy})`);
            continue;
          }
          const v = cel.rawCelData[y * cel.w + x];
          if (v !== 0) canvas[cy * ase.width + cx] = v;
        }
    }
    const exp = Buffer.from(want.frames[f], 'base64');
    if (!Buffer.from(canvas).equals(exp)) {
      const at = canvas.findIndex((v, i) => v !== exp[i]);
      fail(`frame ${f}: pixel (${at % ase.width}, ${Math.floor(at / ase.width)}) is ${canvas[at]}, ` +
        `the PCX frame has ${exp[at]}`);
    }
  });
}

const args = process.argv.slice(2);
for (let i = 0; i + 1 < args.length; i += 2) {
  try {
    check(args[i], args[i + 1]);
  } catch (e) {
    problems.push(`${args[i]}: ase-parser: ${e.stack}`);
  }
}
if (problems.length) {
  console.log(problems.join('\n'));
  process.exit(1);
}
console.log(`${args.length / 2} sprites read`);
