// A converted file's sheet.png and sheet.json loaded by a game engine that no
// one here wrote, PixiJS, in headless Chromium: every frame drawn alone and
// its pixels read back, compared with what kovrast's PCX frames show through
// the palette file; the anchors; every animation by its name, and one played.
// A sheet of several pages is loaded whole from sheet.json, PixiJS following
// its related_multi_packs to the others; each page's animations and tags are
// its own frames.
// PixiJS draws with WebGL, on Chromium's software GL (SwiftShader), chosen
// outright rather than left to a fallback; the renderer is checked.
//
// Usage: node sheet_pixi.mjs FOLDER EXPECTED.json
//   FOLDER         the output folder (sheet.png, sheet.json)
//   EXPECTED.json  {"frames": {"d00-f000": {"w", "h", "anchor": [x, y],
//                  "duration": ms, "rgba": base64}}, "animations": {"d00": count, ...},
//                  "frameTags": [as sheet.json's meta should hold them],
//                  "pages": how many (sheet.json, sheet-1.json ...)}
//                  rgba: the frame's pixels, 4 bytes each, alpha 0 or 255
// Exit status 0 when everything matches; every mismatch is printed.
import { runEngineSheetTest } from './chromium.mjs';

const engine = {
  script: 'sheet_pixi.mjs', engine: 'PixiJS', mount: 'pixi', dist: 'pixi.js/dist', file: 'pixi.min.js',
};
await runEngineSheetTest(engine, async (expected) => {
  const problems = [];
  const step = (text) => { window.kovrastStep = text; };
  step('loading sheet.json and sheet.png');
  const sheet = await PIXI.Assets.load('/sheet/sheet.json');
  step('starting the renderer');
  const app = new PIXI.Application();
  await app.init({ width: 64, height: 64, backgroundAlpha: 0, antialias: false, preference: 'webgl' });
  if (app.renderer.type !== PIXI.RendererType.WEBGL) problems.push(`renderer ${app.renderer.name}, not WebGL`);
  document.body.appendChild(app.canvas);
  step('drawing the frames');
  const sheets = [sheet, ...sheet.linkedSheets];
  if (sheets.length !== expected.pages) problems.push(`${sheets.length} pages loaded, ${expected.pages} expected`);
  sheets.forEach((s) => { s.textureSource.scaleMode = 'nearest'; });
  const textures = Object.assign({}, ...sheets.map((s) => s.textures));
  const frameData = Object.assign({}, ...sheets.map((s) => s.data.frames));
  const names = Object.keys(expected.frames);
  if (Object.keys(textures).length !== names.length)
    problems.push(`${Object.keys(textures).length} textures, ${names.length} frames expected`);
  for (const name of names) {
    const want = expected.frames[name];
    const texture = textures[name];
    if (!texture) { problems.push(`${name}: no texture`); continue; }
    const a = texture.defaultAnchor;
    if (Math.abs(a.x - want.anchor[0]) > 1e-9 || Math.abs(a.y - want.anchor[1]) > 1e-9)
      problems.push(`${name}: anchor ${a.x}, ${a.y}, expected ${want.anchor}`);
    if (frameData[name].duration !== want.duration)
      problems.push(`${name}: duration ${frameData[name].duration}, expected ${want.duration}`);
    const sprite = new PIXI.Sprite(texture);
    sprite.anchor.set(0, 0);
    const got = app.renderer.extract.pixels(sprite);
    if (got.width !== want.w || got.height !== want.h) {
      problems.push(`${name}: ${got.width} x ${got.height}, expected ${want.w} x ${want.h}`);
      continue;
    }
    const rgba = Uint8Array.from(atob(want.rgba), (c) => c.charCodeAt(0));
    let wrong = 0, first = '';
    for (let i = 0; i < rgba.length; i += 4) {
      const same = rgba[i + 3] === 0 ? got.pixels[i + 3] === 0
        : [0, 1, 2, 3].every((k) => got.pixels[i + k] === rgba[i + k]);
      if (!same && wrong++ === 0)
        first = `at ${(i / 4) % want.w},${Math.floor(i / 4 / want.w)}: ${Array.from(got.pixels.slice(i, i + 4))}` +
          ` for ${Array.from(rgba.slice(i, i + 4))}`;
    }
    if (wrong) problems.push(`${name}: ${wrong} pixels differ, first ${first}`);
    sprite.destroy();
  }
  // A direction's animation, over the pages in order.
  const animations = {};
  for (const s of sheets)
    for (const [animation, frames] of Object.entries(s.animations)) {
      if (frames.some((t) => !t)) problems.push(`animation ${animation}: a frame of another page`);
      animations[animation] = (animations[animation] || []).concat(frames);
    }
  for (const [animation, count] of Object.entries(expected.animations)) {
    const frames = animations[animation];
    if (!frames) problems.push(`animation ${animation}: missing`);
    else if (frames.length !== count) problems.push(`animation ${animation}: ${frames.length} frames, ${count} expected`);
  }
  if (Object.keys(animations).length !== Object.keys(expected.animations).length)
    problems.push(`animations ${Object.keys(animations)}, expected ${Object.keys(expected.animations)}`);
  sheets.forEach((s, p) => {
    const meta = s.data.meta, image = p === 0 ? 'sheet.png' : `sheet-${p}.png`;
    if (meta.image !== image || meta.format !== 'RGBA8888' || meta.scale !== '1' ||
        meta.size.w !== s.textureSource.width || meta.size.h !== s.textureSource.height)
      problems.push(`meta ${JSON.stringify(meta)} for ${image}, an image of ${s.textureSource.width} x ${s.textureSource.height}`);
    // Each tag names the page's frames of its animation.
    const keys = Object.keys(s.data.frames);
    for (const tag of meta.frameTags) {
      const tagged = keys.slice(tag.from, tag.to + 1).join();
      if (tagged !== (s.data.animations[tag.name] || []).join())
        problems.push(`${image}: tag ${tag.name} frames ${tagged}, its animation ${s.data.animations[tag.name]}`);
    }
  });
  if (expected.pages === 1 && JSON.stringify(sheet.data.meta.frameTags) !== JSON.stringify(expected.frameTags))
    problems.push(`frameTags ${JSON.stringify(sheet.data.meta.frameTags)}, expected ${JSON.stringify(expected.frameTags)}`);
  // Played by its name (the longest), one frame a tick: every frame in order, then the first again.
  step('playing an animation');
  const name = Object.keys(expected.animations).reduce((a, b) => expected.animations[b] > expected.animations[a] ? b : a);
  const walk = new PIXI.AnimatedSprite(animations[name], false);
  walk.animationSpeed = 1;
  app.stage.addChild(walk);
  walk.play();
  const shown = [walk.currentFrame];
  for (let i = 0; i < expected.animations[name]; ++i) {
    walk.update({ deltaTime: 1, deltaMS: 1000 / 60 });
    shown.push(walk.currentFrame);
  }
  const order = shown.map((_, i) => i % expected.animations[name]);
  if (!walk.playing || shown.join() !== order.join())
    problems.push(`animation ${name} played frames ${shown}, expected ${order}`);
  step('done');
  return problems;
});
