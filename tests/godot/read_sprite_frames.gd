# Loads res://sprite_frames.tres as Godot 3 does and prints what it holds:
# each animation, and each frame put together as Godot draws an AtlasTexture:
# its region of the sheet, read with Godot's own PNG reader, at its margin's
# place in an image of the texture's size.
#
#   kovrast-animation NAME FRAMES SPEED LOOP
#   kovrast-frame NAME INDEX ATLAS WIDTH HEIGHT RGBA   (RGBA: hex, 4 bytes a pixel)
#   kovrast-error TEXT
#
# The server build keeps no texture data (its renderer is a stand-in), so the
# pixels come from the atlas's file, loaded into an Image.
extends SceneTree

func _init():
	var frames = load("res://sprite_frames.tres")
	if frames == null or not (frames is SpriteFrames):
		print("kovrast-error sprite_frames.tres is not a SpriteFrames")
		quit(1)
		return
	var sheets = {}
	for name in frames.get_animation_names():
		var count = frames.get_frame_count(name)
		print("kovrast-animation %s %d %s %s" % [name, count, str(frames.get_animation_speed(name)),
			str(frames.get_animation_loop(name))])
		for i in range(count):
			var texture = frames.get_frame(name, i)
			if not (texture is AtlasTexture) or texture.atlas == null:
				print("kovrast-error %s frame %d is no AtlasTexture of a sheet" % [name, i])
				continue
			var path = texture.atlas.resource_path
			if not sheets.has(path):
				var image = Image.new()
				if image.load(path) != OK:
					print("kovrast-error cannot read " + path)
					continue
				image.convert(Image.FORMAT_RGBA8)
				sheets[path] = image
			var size = texture.get_size()
			var frame = Image.new()
			frame.create(int(size.x), int(size.y), false, Image.FORMAT_RGBA8)
			frame.blit_rect(sheets[path], texture.region, texture.margin.position)
			print("kovrast-frame %s %d %s %d %d %s" % [name, i, path.get_file(), int(size.x), int(size.y),
				frame.get_data().hex_encode()])
	quit(0)
