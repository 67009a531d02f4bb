// SPDX-License-Identifier: MIT
// Calvix: the formula engine as WebAssembly, for Node and browsers.

/** A value with the engine's type: a 32-bit integer or a double. */
export interface Value {
  type: 'int' | 'double';
  value: number;
}

/** A variable of an engine: its name and value. */
export interface Variable extends Value {
  name: string;
}

export interface EngineOptions {
  /** Names the table holds, the four constants among them: 4 to 4096, 10 by default. */
  names?: number;
  /** Strict names: reading a variable the table lacks is error 16, not a new variable. */
  strict?: boolean;
}

/** An invalid text: the language's error 1 to 15 and where it stopped. */
export declare class CalvixError extends Error {
  /** The error number, 1 to 15. */
  readonly number: number;
  /** Where the token that stopped the evaluation begins, in the string's UTF-16 units. */
  readonly offset: number;
  /** That token's length (0 at the end of the text). */
  readonly length: number;
}

/** An engine: a variable table, a random generator, evaluations one at a time. */
export declare class Engine {
  constructor(options?: EngineOptions);
  /** The value of a text as a number; throws a CalvixError for an invalid text. */
  evaluate(text: string): number;
  /** The same with the value's type. */
  eval(text: string): Value;
  /** Set a variable (created when there is none) to a 32-bit integer. */
  setInt(name: string, value: number): void;
  /** Set a variable to a double. */
  setDouble(name: string, value: number): void;
  /** A variable's value, undefined when there is none. Creates nothing. */
  get(name: string): Value | undefined;
  /** The handle of the variable called name, made as the integer 0 when there is none (strict names too);
   *  a name refused as setInt refuses it (RangeError, or a CalvixError 13 or 14). */
  lookup(name: string): Handle;
  /** Every name in the table, the constants first, in the order they were made. */
  variables(): Variable[];
  /** Back to the state at load: the constants, no created names, the random sequence from its start.
   *  Every handle of the engine stops working. */
  reset(): void;
  /** Add a function of your own (nargs 0 to 8, or -1 for any number): it gets numbers and returns a number
   *  (a double) or an int Value; what it throws fails the evaluation with error 17 and its message. Private engines only. */
  addFunction(name: string, nargs: number, fn: (...args: number[]) => number | Value): void;
  /** Compile a text for this engine. */
  compile(text: string): Program;
  /** Free the engine's memory and its programs; the engine can no longer be used. The shared engine stays. */
  free(): void;
}

/** A text compiled once for its engine, run any number of times. */
export declare class Program {
  /** Programs come from Engine#compile. */
  private constructor();
  /** Its value as a number, exactly what evaluating the text in the engine now gives; a CalvixError likewise. */
  run(): number;
  /** The same with the value's type. */
  runValue(): Value;
  /** Free the program; freeing its engine frees it too. */
  free(): void;
}

/** A variable of an engine by its slot (Engine#lookup): set and read in constant time without its name.
 *  After its engine's reset() or free() every call throws an Error. */
export declare class Handle {
  /** Handles come from Engine#lookup. */
  private constructor();
  /** The variable's name. */
  readonly name: string;
  /** Set the variable to a 32-bit integer. */
  setInt(value: number): void;
  /** Set the variable to a double. */
  setDouble(value: number): void;
  /** Its value with its type. */
  get(): Value;
  /** Its value as a number; a number assigned to it is a double (setInt gives an int). */
  value: number;
}

/** The module's one shared engine, the one evaluate() uses. */
export declare const shared: Engine;
/** Evaluate a text on the shared engine. */
export declare function evaluate(text: string): number;
/** The library's version, "1.1.0". */
export declare function version(): string;

declare const calvix: {
  Engine: typeof Engine;
  Program: typeof Program;
  Handle: typeof Handle;
  CalvixError: typeof CalvixError;
  shared: Engine;
  evaluate: typeof evaluate;
  version: typeof version;
};
export default calvix;
