// A converted file's sheet loaded by a second engine that no one here wrote,
// Phaser, in headless Chromium, both ways it reads a sheet: load.atlas on
// sheet.json, and load.aseprite on sheet-aseprite.json with every tag made an
// animation by anims.createFromAseprite. Every frame of each is drawn alone
// by Phaser's WebGL renderer (SwiftShader, chosen outright) and its pixels
// read back, compared with what kovrast's PCX frames show through the palette
// file; each tag's animation has its frames in order with their durations,
// and is played through. A sheet of several pages is read as a Phaser user
// reads one: each page's JSON by load.atlas, and sheet-multiatlas.json by
// load.multiatlas, with sheet-aseprite.json put in the JSON cache under the
// same key for createFromAseprite (loaded under another: the multiatlas's
// own JSON holds the key while it loads).
//
// Usage: node sheet_phaser.mjs FOLDER EXPECTED.json
//   FOLDER         the output folder (sheet.png, sheet.json, sheet-aseprite.json)
//   EXPECTED.json  as sheet_pixi.mjs takes it (with "pages"); the frames in
//                  the order of the tags
// Exit status 0 when everything matches; every mismatch is printed.
import { runEngineSheetTest } from './chromium.mjs';

const engine = {
  script: 'sheet_phaser.mjs', engine: 'Phaser', mount: 'phaser', dist: 'phaser/dist', file: 'phaser.min.js',
};
await runEngineSheetTest(engine, async (expected) => {
  const problems = [];
  const step = (text) => { window.kovrastStep = text; };
  const names = Object.keys(expected.frames);
  const width = Math.max(1, ...names.map((n) => expected.frames[n].w));
  const height = Math.max(1, ...names.map((n) => expected.frames[n].h));

  step('loading the sheets');
  const scene = await new Promise((resolve, reject) => {
    const game = new Phaser.Game({
      type: Phaser.WEBGL, width, height, transparent: true, pixelArt: true, banner: false, audio: { noAudio: true },
      scene: {
        preload() {
          this.load.on('loaderror', (file) => reject(new Error(`Phaser could not load ${file.src}`)));
          for (let p = 0; p < expected.pages; ++p) {
            const stem = p === 0 ? 'sheet' : `sheet-${p}`;
            this.load.atlas(`atlas${p}`, `/sheet/${stem}.png`, `/sheet/${stem}.json`);
          }
          if (expected.pages === 1) {
            this.load.aseprite('tags', '/sheet/sheet.png', '/sheet/sheet-aseprite.json');
          } else {
            this.load.multiatlas('tags', '/sheet/sheet-multiatlas.json', '/sheet/');
            this.load.json('tags-aseprite', '/sheet/sheet-aseprite.json');
          }
        },
        create() {
          if (expected.pages > 1) this.cache.json.add('tags', this.cache.json.get('tags-aseprite'));
          resolve(this);
        },
      },
    });
    window.kovrastGame = game;
  });
  const game = scene.game;
  if (game.renderer.type !== Phaser.WEBGL) problems.push(`renderer type ${game.renderer.type}, not WebGL`);

  // The pixels of texture `key`'s frame `frame` drawn alone at the top left.
  const draw = async (key, frame, w, h) => {
    const image = scene.add.image(0, 0, key, frame).setOrigin(0, 0);
    const shot = await new Promise((resolve) => game.renderer.snapshotArea(0, 0, w, h, resolve));
    image.destroy();
    await shot.decode();
    const canvas = document.createElement('canvas');
    canvas.width = w, canvas.height = h;
    const context = canvas.getContext('2d');
    context.drawImage(shot, 0, 0);
    return context.getImageData(0, 0, w, h).data;
  };
  const compare = (label, got, want) => {
    const rgba = Uint8Array.from(atob(want.rgba), (c) => c.charCodeAt(0));
    let wrong = 0, first = '';
    for (let i = 0; i < rgba.length; i += 4) {
      const same = rgba[i + 3] === 0 ? got[i + 3] === 0 : [0, 1, 2, 3].every((k) => got[i + k] === rgba[i + k]);
      if (!same && wrong++ === 0)
        first = `at ${(i / 4) % want.w},${Math.floor(i / 4 / want.w)}: ${Array.from(got.slice(i, i + 4))}` +
          ` for ${Array.from(rgba.slice(i, i + 4))}`;
    }
    if (wrong) problems.push(`${label}: ${wrong} pixels differ, first ${first}`);
  };
  const frameOf = (key, name) => (scene.textures.get(key).has(name) ? scene.textures.getFrame(key, name) : null);
  // The page atlas that holds frame `name`.
  const atlasOf = (name) => {
    const keys = [];
    for (let p = 0; p < expected.pages; ++p) if (frameOf(`atlas${p}`, name)) keys.push(`atlas${p}`);
    if (keys.length > 1) problems.push(`atlas ${name}: on ${keys}`);
    return keys[0];
  };

  step('drawing the atlas frames');
  for (const name of names) {
    const want = expected.frames[name];
    const key = atlasOf(name);
    if (!key) { problems.push(`atlas ${name}: no frame`); continue; }
    const frame = frameOf(key, name);
    if (frame.realWidth !== want.w || frame.realHeight !== want.h)
      problems.push(`atlas ${name}: ${frame.realWidth} x ${frame.realHeight}, expected ${want.w} x ${want.h}`);
    else compare(`atlas ${name}`, await draw(key, name, want.w, want.h), want);
  }
  if (expected.pages > 1 && scene.textures.get('tags').source.length !== expected.pages)
    problems.push(`the multiatlas has ${scene.textures.get('tags').source.length} pages, ${expected.pages} expected`);

  step('drawing the frames by their tags');
  names.forEach((name, i) => { if (!frameOf('tags', String(i))) problems.push(`tags: no frame ${i} (${name})`); });
  for (let i = 0; i < names.length; ++i) {
    const want = expected.frames[names[i]];
    if (frameOf('tags', String(i))) compare(`tags frame ${i}`, await draw('tags', String(i), want.w, want.h), want);
  }

  step('making the animations of the tags');
  const made = scene.anims.createFromAseprite('tags');
  // Every tag, one without frames (a direction without pixels) too.
  if (made.length !== expected.frameTags.length)
    problems.push(`createFromAseprite made ${made.length} animations of ${expected.frameTags.length} tags`);
  for (const tag of expected.frameTags) {
    const animation = scene.anims.get(tag.name);
    if (!animation) { problems.push(`animation ${tag.name}: missing`); continue; }
    const shown = animation.frames.map((f) => `${f.textureKey}:${f.textureFrame}:${f.duration}`);
    const order = [];
    for (let i = tag.from; i <= tag.to; ++i) order.push(`tags:${i}:${expected.frames[names[i]].duration}`);
    if (shown.join() !== order.join()) problems.push(`animation ${tag.name}: frames ${shown}, expected ${order}`);
    if (tag.to < tag.from) continue;

    // Played by its name, looping, each frame for its duration: every frame
    // in order, then the first again.
    const sprite = scene.add.sprite(0, 0, 'tags').setOrigin(0, 0);
    sprite.play({ key: tag.name, repeat: -1 });
    const played = [sprite.frame.name];
    for (let i = tag.from; i <= tag.to; ++i) {
      sprite.anims.update(0, expected.frames[names[i]].duration);
      played.push(sprite.frame.name);
    }
    const want = [];
    for (let i = tag.from; i <= tag.to; ++i) want.push(String(i));
    want.push(String(tag.from));
    if (!sprite.anims.isPlaying || played.join() !== want.join())
      problems.push(`animation ${tag.name} played frames ${played}, expected ${want}`);
    sprite.destroy();
  }
  game.destroy(true);
  step('done');
  return problems;
});
