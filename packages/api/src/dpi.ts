/**
 * Sizes and positions. The bridge answers physical pixels; a logical value is
 * a physical one divided by the window's scale factor.
 *
 * @module
 */

/** A size in physical pixels, as the bridge answers sizes. */
export class PhysicalSize {
  /** Tells the four geometry classes apart. */
  readonly type = 'Physical' as const;

  constructor(
    /** Width in physical pixels. */
    readonly width: number,
    /** Height in physical pixels. */
    readonly height: number,
  ) {}

  /** The same size in logical units at this scale factor. */
  toLogical(scaleFactor: number): LogicalSize {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }
}

/** A size in logical units (physical pixels divided by the scale factor). */
export class LogicalSize {
  /** Tells the four geometry classes apart. */
  readonly type = 'Logical' as const;

  constructor(
    /** Width in logical units. */
    readonly width: number,
    /** Height in logical units. */
    readonly height: number,
  ) {}

  /** The same size in physical pixels at this scale factor, rounded to whole pixels. */
  toPhysical(scaleFactor: number): PhysicalSize {
    return new PhysicalSize(Math.round(this.width * scaleFactor), Math.round(this.height * scaleFactor));
  }
}

/** A position in physical pixels, as the bridge answers positions. */
export class PhysicalPosition {
  /** Tells the four geometry classes apart. */
  readonly type = 'Physical' as const;

  constructor(
    /** Distance from the left, in physical pixels. */
    readonly x: number,
    /** Distance from the top, in physical pixels. */
    readonly y: number,
  ) {}

  /** The same position in logical units at this scale factor. */
  toLogical(scaleFactor: number): LogicalPosition {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }
}

/** A position in logical units (physical pixels divided by the scale factor). */
export class LogicalPosition {
  /** Tells the four geometry classes apart. */
  readonly type = 'Logical' as const;

  constructor(
    /** Distance from the left, in logical units. */
    readonly x: number,
    /** Distance from the top, in logical units. */
    readonly y: number,
  ) {}

  /** The same position in physical pixels at this scale factor, rounded to whole pixels. */
  toPhysical(scaleFactor: number): PhysicalPosition {
    return new PhysicalPosition(Math.round(this.x * scaleFactor), Math.round(this.y * scaleFactor));
  }
}

/** A size as it travels on the bridge. */
export interface SizeValue {
  width: number;
  height: number;
}

/** A position as it travels on the bridge. */
export interface PositionValue {
  x: number;
  y: number;
}
