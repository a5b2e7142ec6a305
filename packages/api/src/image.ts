/**
 * In-memory images: RGBA pixels held by the native side, for example as menu
 * icons.
 *
 * @example
 * ```ts
 * import { Image } from '@orvelin/api/image';
 * const red = await Image.new([255, 0, 0, 255], 1, 1);
 * console.log(await red.size()); // { width: 1, height: 1 }
 * await red.close();
 * ```
 *
 * @module
 */

import { Resource, invoke } from './core.js';

/** Pixel bytes: 4 per pixel (red, green, blue, alpha), rows top to bottom, no padding. */
export type RgbaBytes = number[] | Uint8Array | ArrayBuffer;

/** The size of an image in pixels. */
export interface ImageSize {
  width: number;
  height: number;
}

/** The bytes as an array of numbers, the form in which they travel as JSON. */
export function rgbaToArray(rgba: RgbaBytes): number[] {
  if (rgba instanceof ArrayBuffer) return Array.from(new Uint8Array(rgba));
  return Array.from(rgba);
}

/** An image in the native resource table of the page's web view. */
export class Image extends Resource {
  /**
   * Makes an image from RGBA bytes. The bytes are stored as given; they are
   * checked against the size only where the image is used (as an icon).
   *
   * @param rgba 4 bytes per pixel, rows top to bottom
   * @param width width in pixels
   * @param height height in pixels
   */
  static async new(rgba: RgbaBytes, width: number, height: number): Promise<Image> {
    const rid = await invoke<number>('plugin:image|new', { rgba: rgbaToArray(rgba), width, height });
    return new Image(rid);
  }

  /**
   * Decodes an encoded image (PNG, ICO). Orvelin has no image decoder, so this
   * always rejects with the bridge's text; use {@link Image.new} with pixels.
   */
  static async fromBytes(bytes: RgbaBytes): Promise<Image> {
    const rid = await invoke<number>('plugin:image|from_bytes', { bytes: rgbaToArray(bytes) });
    return new Image(rid);
  }

  /**
   * Reads and decodes an image file. Orvelin has no image decoder, so this
   * always rejects with the bridge's text; use {@link Image.new} with pixels.
   */
  static async fromPath(path: string): Promise<Image> {
    const rid = await invoke<number>('plugin:image|from_path', { path });
    return new Image(rid);
  }

  /** The image's bytes, as stored. */
  async rgba(): Promise<Uint8Array> {
    return new Uint8Array(await invoke<number[]>('plugin:image|rgba', { rid: this.rid }));
  }

  /** The image's size. */
  async size(): Promise<ImageSize> {
    return invoke<ImageSize>('plugin:image|size', { rid: this.rid });
  }
}
