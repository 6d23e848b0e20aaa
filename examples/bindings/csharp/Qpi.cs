using System;
using System.Runtime.InteropServices;

// QPI_GetInfo for C# (.NET Framework, .NET, Mono). A 32-bit process (x86,
// or AnyCPU with "Prefer 32-bit") loads the x86 DLL, a 64-bit one the x64
// DLL. Strings go as the system's ANSI code page, as the DLL takes them.
public static class Qpi
{
    public const int OK = 1;
    public const int NoMatch = 0;
    public const int Failed = -1;

    // StdCall is the x86 DLL's convention; x64 has only one, and the
    // setting is ignored there. SetLastError keeps the last error for
    // Marshal.GetLastWin32Error (see r_ediv32.h for what it means).
    [DllImport("R_EDIV32.DLL", CallingConvention = CallingConvention.StdCall,
               CharSet = CharSet.Ansi, ExactSpelling = true,
               BestFitMapping = false, ThrowOnUnmappableChar = true,
               SetLastError = true)]
    public static extern int QPI_GetInfo(string pPrinterName,
        string pDriverName, uint Level, IntPtr pInfo, uint cbBuf,
        out uint pcbNeeded);

    // The five strings of the record (file name, Q_PRUN, Q_PENV, Q_PTMS,
    // Q_PRCV), or null; driver null asks the print spooler.
    public static string[] Lookup(string printer, string driver)
    {
        QPI_GetInfo(printer, driver, 1, IntPtr.Zero, 0, out uint needed);
        // The buffer comes from AllocHGlobal, not a byte[]: the record's
        // pointers are addresses, and a managed array may move.
        IntPtr buf = Marshal.AllocHGlobal((int)needed);
        try {
            if (QPI_GetInfo(printer, driver, 1, buf, needed, out needed) != OK)
                return null;
            var values = new string[5];
            for (int i = 0; i < 5; i++)
                values[i] = Marshal.PtrToStringAnsi(
                    Marshal.ReadIntPtr(buf, i * IntPtr.Size));
            return values;
        } finally {
            Marshal.FreeHGlobal(buf);
        }
    }
}
