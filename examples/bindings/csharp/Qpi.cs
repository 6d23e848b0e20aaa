using System;
using System.Runtime.InteropServices;

// QPI_GetInfo for C# (.NET Framework, .NET, Mono). A 32-bit process (x86,
// or AnyCPU with "Prefer 32-bit") loads the x86 DLL, a 64-bit one the x64
// DLL; on Linux, Mono and .NET load libr_ediv32.so.1 by its own name, with
// no dllmap. Strings go as the system's ANSI code page, as the DLL takes
// them.
public static class Qpi
{
    public const int OK = 1;
    public const int NoMatch = 0;
    public const int Failed = -1;
    // What a call reports through pcbNeeded when it fails before it knows
    // the record's size.
    public const uint SizeUnknown = 100;

    // StdCall is the x86 DLL's convention; x64 and Linux have only one,
    // and the setting is ignored there. SetLastError keeps the last error
    // (errno on Linux) for Marshal.GetLastWin32Error.
    [DllImport("R_EDIV32.DLL", EntryPoint = "QPI_GetInfo",
               CallingConvention = CallingConvention.StdCall,
               CharSet = CharSet.Ansi, ExactSpelling = true,
               BestFitMapping = false, ThrowOnUnmappableChar = true,
               SetLastError = true)]
    static extern int GetInfoDll(string pPrinterName, string pDriverName,
        uint Level, IntPtr pInfo, uint cbBuf, ref uint pcbNeeded);

    [DllImport("libr_ediv32.so.1", EntryPoint = "QPI_GetInfo",
               CharSet = CharSet.Ansi, ExactSpelling = true,
               SetLastError = true)]
    static extern int GetInfoSo(string pPrinterName, string pDriverName,
        uint Level, IntPtr pInfo, uint cbBuf, ref uint pcbNeeded);

    // Each declaration's library is loaded on its first call only.
    static readonly bool Unix =
        Environment.OSVersion.Platform == PlatformID.Unix;

    public static int QPI_GetInfo(string pPrinterName, string pDriverName,
        uint Level, IntPtr pInfo, uint cbBuf, ref uint pcbNeeded)
    {
        return Unix
            ? GetInfoSo(pPrinterName, pDriverName, Level, pInfo, cbBuf,
                        ref pcbNeeded)
            : GetInfoDll(pPrinterName, pDriverName, Level, pInfo, cbBuf,
                         ref pcbNeeded);
    }

    public enum Outcome { Record, NoMatch, Failed }

    public sealed class Result
    {
        public Outcome Outcome;
        // Record: file name, Q_PRUN, Q_PENV, Q_PTMS, Q_PRCV.
        public string[] Values;
        // Failed: the last error just after the call (see r_ediv32.h for
        // what it means), and what the call reported through pcbNeeded:
        // 100 before the record's size was known, 0 when it refused its
        // arguments and wrote none.
        public int LastError;
        public uint Needed;
    }

    // The printer's record; driver null or "" asks the print spooler. A
    // name with a NUL inside is refused: the DLL would read only up to it.
    public static Result Lookup(string printer, string driver)
    {
        if ((printer != null && printer.IndexOf('\0') >= 0) ||
            (driver != null && driver.IndexOf('\0') >= 0))
            throw new ArgumentException("a name holds a NUL character");
        // The first call's buffer has the 100 bytes a failure before the
        // size reports, so -1 with 100 is that failure and never a record
        // that did not fit; only a larger size is worth a second call.
        // The buffers come from AllocHGlobal, not a byte[]: the record's
        // pointers are addresses, and a managed array may move.
        uint size = SizeUnknown, needed = 0;
        IntPtr buf = Marshal.AllocHGlobal((int)size);
        try {
            int result =
                QPI_GetInfo(printer, driver, 1, buf, size, ref needed);
            int error = Marshal.GetLastWin32Error();
            if (result == Failed && needed > size && needed <= 0x10000) {
                Marshal.FreeHGlobal(buf);
                buf = IntPtr.Zero;
                buf = Marshal.AllocHGlobal((int)(size = needed));
                result =
                    QPI_GetInfo(printer, driver, 1, buf, size, ref needed);
                error = Marshal.GetLastWin32Error();
            }
            var r = new Result { Outcome = Outcome.Failed, LastError = error,
                                 Needed = needed };
            if (result == NoMatch)
                r.Outcome = Outcome.NoMatch;
            if (result != OK)
                return r;
            r.Outcome = Outcome.Record;
            r.Values = new string[5];
            for (int i = 0; i < 5; i++)
                r.Values[i] = Marshal.PtrToStringAnsi(
                    Marshal.ReadIntPtr(buf, i * IntPtr.Size));
            return r;
        } finally {
            Marshal.FreeHGlobal(buf);
        }
    }
}
